// The temporary files of exports that were killed part-way are removed by the next export of the
// same files; a file a live writer still owns, and anything that is not certainly ours, stays.
#include "quarnel/output/temporary_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "output/output_fixture.h"
#include "quarnel/output/output_file.h"
#include "quarnel/output/output_format.h"
#include "quarnel/output/report_outputs.h"
#include "support/temp_dir.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

// Every entry under `folder`, as paths relative to it, sorted.
std::vector<std::string> entries_under(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Leaves `path + ".tarvelin-part-..."` as an export leaves it when its process is killed while
// writing: a temporary file under our name, part-written, that no process holds any more.
void leave_killed_export(const fs::path& final_path) {
  const std::string path = final_path.string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OutputFile file(path);
    file.write(std::string(100'000, 'x'));
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// Another process that writes `path` as a live export does: it holds the file's lock until
// this object dies.
class LiveWriterProcess {
 public:
  explicit LiveWriterProcess(const fs::path& path) {
    const std::string name = path.string();
    int ready[2];
    int release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      char byte = 'r';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      // Until the test closes its end.
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_fd_ = release[1];
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
  }
  ~LiveWriterProcess() {
    ::close(release_fd_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  LiveWriterProcess(const LiveWriterProcess&) = delete;
  LiveWriterProcess& operator=(const LiveWriterProcess&) = delete;

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
};

// A clean-up's test that takes every final name, for the tests of what else it checks.
bool any_name(std::string_view) { return true; }

TEST(TemporaryFileNameTest, IsTheFinalNameThenTheMarkAndEightLowerCaseHexDigits) {
  const struct {
    std::string_view name;
    std::optional<std::string_view> final_name;
  } cases[] = {
      {"report.json.tarvelin-part-0123abcd", "report.json"},
      {"a.tarvelin-part-ffffffff", "a"},
      {"site_flat.csv.tarvelin-part-00000000", "site_flat.csv"},
      {"a.tarvelin-part-00000000.tarvelin-part-ffffffff", "a.tarvelin-part-00000000"},
      {".tarvelin-part-0123abcd", std::nullopt},  // no final name before the mark
      {"report.json.tarvelin-part-0123abc", std::nullopt},
      {"report.json.tarvelin-part-0123abcde", std::nullopt},
      {"report.json.tarvelin-part-0123ABCD", std::nullopt},
      {"report.json.tarvelin-part-0123abcg", std::nullopt},
      {"report.json.Tarvelin-part-0123abcd", std::nullopt},
      {"report.json-tarvelin-part-0123abcd", std::nullopt},
      {"report.tarvelin-part-0123abcd.json", std::nullopt},
      // Other programs' partial files: split, downloaders, office programs.
      {"report.json.part-0123abcd", std::nullopt},
      {"thesis.odt.part-0badcafe", std::nullopt},
      {"download.iso.part-12345678", std::nullopt},
      {"report.json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(temporary_file_target(c.name), c.final_name) << c.name;

  testing::TempDir dir;
  OutputFile file(dir.file("report.json").string());
  const std::vector<std::string> names = entries_under(dir.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(temporary_file_target(names.front()), "report.json") << names.front();
}

// The clean-up removes our stale files in the folder and the named subfolders only: a file
// that a live writer holds, in this process or another, stays, and so does every link, folder,
// special file or name that is not exactly ours, even where every final name is taken.
TEST(RemoveStaleTemporaryFilesTest, RemovesOnlyFilesNoLiveWriterOwns) {
  testing::TempDir dir;
  const fs::path root = dir.path();
  leave_killed_export(root / "stale.json");
  fs::create_directories(root / "pages");
  leave_killed_export(root / "pages" / "a.html");
  dir.write("old.csv.tarvelin-part-0123abcd", "left by an export killed long ago");
  const std::vector<std::string> unrelated = {"report.json",
                                              "notes.tarvelin-part-0123abc",
                                              "notes.tarvelin-part-0123ABCD",
                                              ".tarvelin-part-0123abcd",
                                              "x.tarvelin-part-0123abcd.bak",
                                              "thesis.odt.part-0badcafe",
                                              "other/b.html.tarvelin-part-0123abcd",
                                              "elsewhere/c.tarvelin-part-0123abcd"};
  for (const std::string& name : unrelated) {
    fs::create_directories((root / name).parent_path());
    dir.write(name, "keep");
  }
  fs::create_symlink("report.json", root / "link.json.tarvelin-part-11111111");
  fs::create_symlink("missing", root / "dangling.tarvelin-part-22222222");
  fs::create_directories(root / "folder.tarvelin-part-33333333");
  dir.write("folder.tarvelin-part-33333333/inner.txt", "keep");
  ASSERT_EQ(::mkfifo((root / "fifo.tarvelin-part-44444444").c_str(), 0600), 0);
  // A subfolder that is a link is not followed, though its name is asked for.
  fs::create_directory_symlink("elsewhere", root / "linked");

  const LiveWriterProcess other_process(root / "held.json.tarvelin-part-89abcdef");
  OutputFile this_process(dir.file("live.json").string());
  this_process.write("still being written");
  std::vector<std::string> live_names;
  for (const std::string& name : entries_under(root)) {
    if (temporary_file_target(name) == "live.json") live_names.push_back(name);
  }
  ASSERT_EQ(live_names.size(), 1u);

  const WrittenSubfolder subfolders[] = {
      {"pages", any_name}, {"linked", any_name}, {"missing", any_name}};
  remove_stale_temporary_files(root, any_name, subfolders);

  std::vector<std::string> expected = unrelated;
  expected.insert(expected.end(),
                  {"dangling.tarvelin-part-22222222", "elsewhere", "fifo.tarvelin-part-44444444",
                   "folder.tarvelin-part-33333333", "folder.tarvelin-part-33333333/inner.txt",
                   "held.json.tarvelin-part-89abcdef", "link.json.tarvelin-part-11111111", "linked",
                   "other", "pages", live_names.front()});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries_under(root), expected);
  EXPECT_EQ(testing::TempDir::read(root / "report.json"), "keep");

  // The live file was left whole: it still takes its name.
  this_process.write('.');
  ASSERT_TRUE(this_process.close().ok());
  EXPECT_EQ(testing::TempDir::read(root / "live.json"), "still being written.");
}

// Each folder's own test says which final names count there: a stale file of ours that stands
// for a name the export does not write into that folder stays.
TEST(RemoveStaleTemporaryFilesTest, RemovesOnlyTheFilesOfNamesTheExportWritesThere) {
  testing::TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "pages");
  for (const char* name : {"report.json", "other.json", "a.html", "pages/a.html", "pages/b.json",
                           "pages/report.json"}) {
    leave_killed_export(root / name);
  }
  const auto is = [](std::string_view wanted) {
    return [wanted](std::string_view name) { return name == wanted; };
  };
  const WrittenSubfolder subfolders[] = {{"pages", is("a.html")}};
  remove_stale_temporary_files(root, is("report.json"), subfolders);

  std::vector<std::string> left;
  for (const std::string& name : entries_under(root)) {
    const std::string file_name = fs::path(name).filename().string();
    const std::optional<std::string_view> target = temporary_file_target(file_name);
    if (target) left.push_back((fs::path(name).parent_path() / *target).string());
  }
  EXPECT_EQ(left, (std::vector<std::string>{"a.html", "other.json", "pages/b.json",
                                            "pages/report.json"}));
}

// Exports of this process that write while clean-ups run in their folder keep their files.
TEST(RemoveStaleTemporaryFilesTest, ConcurrentWritersOfThisProcessKeepTheirFiles) {
  testing::TempDir dir;
  OutputFile first(dir.file("a.csv").string());
  OutputFile second(dir.file("b.csv").string());
  for (int i = 0; i < 3; ++i) {
    first.write("a");
    second.write("b");
    remove_stale_temporary_files(dir.path(), any_name);
  }
  ASSERT_TRUE(first.close().ok());
  ASSERT_TRUE(second.close().ok());
  EXPECT_EQ(entries_under(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
  EXPECT_EQ(testing::TempDir::read(dir.file("a.csv")), "aaa");
}

class StaleExportTest : public OutputFixture {};

// The user's files in a folder an export writes into, some of them named as other programs name
// their partial files, one of those still open for writing without a lock, and some that copy
// this program's mark for names the export does not write there.
struct UserFiles {
  static constexpr const char* kNames[] = {
      "thesis.odt.part-0badcafe",
      "notes.txt",
      "thesis.odt.tarvelin-part-0badcafe",
      "notes.tarvelin-part-12345678",
      "example_com_8443.txt.tarvelin-part-00000000",
  };
  static constexpr const char* kOpenName = "download.iso.part-12345678";

  explicit UserFiles(const fs::path& folder) : folder_(folder) {
    for (const char* name : kNames) std::ofstream(folder / name) << name;
    open_.reset(
        ::open((folder / kOpenName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    EXPECT_TRUE(open_.valid());
    EXPECT_EQ(::write(open_.get(), "first half,", 11), 11);
  }

  // Every file is still there under its name, whole; the open one takes the rest of its text.
  void expect_whole() const {
    for (const char* name : kNames) {
      EXPECT_EQ(testing::TempDir::read(folder_ / name), name) << (folder_ / name);
    }
    EXPECT_EQ(::write(open_.get(), "second half", 11), 11);
    EXPECT_EQ(testing::TempDir::read(folder_ / kOpenName), "first half,second half")
        << (folder_ / kOpenName);
  }

 private:
  fs::path folder_;
  base::UniqueFd open_;
};

// The temporary files under `folder` that stand for `final_name` (a path relative to it).
std::vector<std::string> temporaries_of(const fs::path& folder, const fs::path& final_name) {
  std::vector<std::string> found;
  const fs::path inner = folder / final_name.parent_path();
  if (!fs::is_directory(inner)) return found;
  for (const auto& entry : fs::directory_iterator(inner)) {
    const std::string name = entry.path().filename().string();
    if (temporary_file_target(name) == final_name.filename().string()) found.push_back(name);
  }
  return found;
}

// An export of any kind removes what an export of the same files left when it was killed
// part-way, and nothing else: neither the user's files in the folders it writes into, whatever
// their names, nor the file another process is writing under our mark, nor what an export of
// other files left.
TEST_F(StaleExportTest, AnExportRemovesOnlyWhatAKilledExportOfItsFilesLeft) {
  const struct {
    OutputFormat format;
    // Where the export writes, under the output folder, and the names it writes there.
    std::string_view folder;
    std::vector<std::string_view> own;
  } cases[] = {
      {OutputFormat::kJson, "", {"example_com_8443.json"}},
      {OutputFormat::kJsonl, "", {"example_com_8443.jsonl"}},
      {OutputFormat::kJsonlSummary, "", {"example_com_8443_summary.jsonl"}},
      {OutputFormat::kXml, "", {"example_com_8443.xml"}},
      {OutputFormat::kCsv, "", {"example_com_8443.csv"}},
      {OutputFormat::kCsvFlat, "", {"example_com_8443_flat.csv"}},
      {OutputFormat::kBrokenLinks, "", {"example_com_8443_broken_links.csv"}},
      {OutputFormat::kSitemap, "", {"example_com_8443_sitemap.html", "d3-7.9.0.min.js"}},
      {OutputFormat::kJsonFiles,
       "example_com_8443",
       {"https___example_com_8443_.json", "https___example_com_8443_missing.json"}},
      // The folder's usual name is taken, so the export goes to the one a killed export of the
      // same second made.
      {OutputFormat::kHtmlFolder,
       "example_com_8443_1000",
       {"index.html", "pages/https___example_com_8443_gone.html",
        "visualizations/word_cloud.json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(format_variant_name(c.format));
    testing::TempDir dir;
    const fs::path out = dir.path() / "out";
    const fs::path folder = out / c.folder;
    fs::create_directories(out / "example_com_8443");
    for (const std::string_view name : c.own) {
      fs::create_directories((folder / name).parent_path());
      leave_killed_export(folder / name);
      ASSERT_EQ(temporaries_of(folder, name).size(), 1u) << name;
    }
    const std::string held = std::string(c.own.front()) + ".tarvelin-part-fedcba98";
    const LiveWriterProcess writer(folder / held);
    // A name no export of these kinds writes.
    leave_killed_export(folder / "earlier.xml");
    std::vector<UserFiles> user_files;
    user_files.emplace_back(out);
    if (!c.folder.empty()) user_files.emplace_back(folder);
    if (c.format == OutputFormat::kHtmlFolder) {
      // The page reports' folder as well.
      user_files.emplace_back(folder / "pages");
    }

    const WrittenOutput written =
        export_report_output(db_path_, "s1", c.format, out.string() + "/", {}, [] { return 1000; });
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(*written, (c.folder.empty() ? out / c.own.front() : folder).string());

    for (const std::string_view name : c.own) {
      const std::vector<std::string> left = temporaries_of(folder, name);
      EXPECT_EQ(left, (name == c.own.front() ? std::vector<std::string>{held}
                                             : std::vector<std::string>{}))
          << name;
    }
    EXPECT_EQ(temporaries_of(folder, "earlier.xml").size(), 1u);
    for (const UserFiles& files : user_files) files.expect_whole();
  }
}

}  // namespace
}  // namespace tarvelin::output
