// The temporary files of exports that were killed part-way are removed by the next export into
// their folder; a file a live writer still owns, and anything that only looks like ours, stays.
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
#include <string>
#include <string_view>
#include <vector>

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

// Leaves `path + ".part-..."` as an export leaves it when its process is killed while writing:
// a temporary file under our name, part-written, that no process holds any more.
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

TEST(TemporaryFileNameTest, IsAFinalNameThePartMarkAndEightLowerCaseHexDigits) {
  const struct {
    std::string_view name;
    bool ours;
  } cases[] = {
      {"report.json.part-0123abcd", true},
      {"a.part-ffffffff", true},
      {"site_flat.csv.part-00000000", true},
      {".part-0123abcd", false},  // no final name before the mark
      {"report.json.part-0123abc", false},
      {"report.json.part-0123abcde", false},
      {"report.json.part-0123ABCD", false},
      {"report.json.part-0123abcg", false},
      {"report.json.part0123abcd", false},
      {"report.json-part-0123abcd", false},
      {"report.part-0123abcd.json", false},
      {"report.json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_temporary_file_name(c.name), c.ours) << c.name;

  testing::TempDir dir;
  OutputFile file(dir.file("report.json").string());
  const std::vector<std::string> names = entries_under(dir.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(is_temporary_file_name(names.front())) << names.front();
}

// The clean-up removes our stale files in the folder and the named subfolders only: a file
// that a live writer holds, in this process or another, stays, and so does every link, folder,
// special file or name that is not exactly ours.
TEST(RemoveStaleTemporaryFilesTest, RemovesOnlyFilesNoLiveWriterOwns) {
  testing::TempDir dir;
  const fs::path root = dir.path();
  leave_killed_export(root / "stale.json");
  fs::create_directories(root / "pages");
  leave_killed_export(root / "pages" / "a.html");
  dir.write("old.csv.part-0123abcd", "left by an export killed long ago");
  const std::vector<std::string> unrelated = {"report.json",
                                              "notes.part-0123abc",
                                              "notes.part-0123ABCD",
                                              ".part-0123abcd",
                                              "x.part-0123abcd.bak",
                                              "other/b.html.part-0123abcd",
                                              "elsewhere/c.part-0123abcd"};
  for (const std::string& name : unrelated) {
    fs::create_directories((root / name).parent_path());
    dir.write(name, "keep");
  }
  fs::create_symlink("report.json", root / "link.json.part-11111111");
  fs::create_symlink("missing", root / "dangling.part-22222222");
  fs::create_directories(root / "folder.part-33333333");
  dir.write("folder.part-33333333/inner.txt", "keep");
  ASSERT_EQ(::mkfifo((root / "fifo.part-44444444").c_str(), 0600), 0);
  // A subfolder that is a link is not followed, though its name is asked for.
  fs::create_directory_symlink("elsewhere", root / "linked");

  const LiveWriterProcess other_process(root / "held.json.part-89abcdef");
  OutputFile this_process(dir.file("live.json").string());
  this_process.write("still being written");
  std::vector<std::string> live_names;
  for (const std::string& name : entries_under(root)) {
    if (name.starts_with("live.json.part-")) live_names.push_back(name);
  }
  ASSERT_EQ(live_names.size(), 1u);

  const std::string_view subfolders[] = {"pages", "linked", "missing"};
  remove_stale_temporary_files(root, subfolders);

  std::vector<std::string> expected = unrelated;
  expected.insert(expected.end(), {"dangling.part-22222222", "elsewhere", "fifo.part-44444444",
                                   "folder.part-33333333", "folder.part-33333333/inner.txt",
                                   "held.json.part-89abcdef", "link.json.part-11111111", "linked",
                                   "other", "pages", live_names.front()});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries_under(root), expected);
  EXPECT_EQ(testing::TempDir::read(root / "report.json"), "keep");

  // The live file was left whole: it still takes its name.
  this_process.write('.');
  ASSERT_TRUE(this_process.close().ok());
  EXPECT_EQ(testing::TempDir::read(root / "live.json"), "still being written.");
}

// Exports of this process that write while clean-ups run in their folder keep their files.
TEST(RemoveStaleTemporaryFilesTest, ConcurrentWritersOfThisProcessKeepTheirFiles) {
  testing::TempDir dir;
  OutputFile first(dir.file("a.csv").string());
  OutputFile second(dir.file("b.csv").string());
  for (int i = 0; i < 3; ++i) {
    first.write("a");
    second.write("b");
    remove_stale_temporary_files(dir.path());
  }
  ASSERT_TRUE(first.close().ok());
  ASSERT_TRUE(second.close().ok());
  EXPECT_EQ(entries_under(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
  EXPECT_EQ(testing::TempDir::read(dir.file("a.csv")), "aaa");
}

class StaleExportTest : public OutputFixture {};

// What an export killed part-way left in a folder goes with the next export into that folder,
// of whatever kind; a file still being written by another process, and the user's own files,
// stay.
TEST_F(StaleExportTest, TheNextExportIntoTheFolderRemovesWhatAKilledOneLeft) {
  const fs::path out = dir_.file("out");
  fs::create_directories(out / "keep");
  leave_killed_export(out / "example_com_8443.json");
  leave_killed_export(out / "keep" / "x.csv");
  dir_.write("out/notes.txt", "mine");
  const LiveWriterProcess writer(out / "example_com_8443.xml.part-fedcba98");

  ASSERT_TRUE(generate_report_outputs(db_path_, "s1", OutputFormat::kCsv, out.string(), {}).ok());

  // The subfolder is no folder the CSV export writes into.
  const std::vector<std::string> names = entries_under(out);
  ASSERT_EQ(names.size(), 5u) << ::testing::PrintToString(names);
  EXPECT_EQ(names[0], "example_com_8443.csv");
  EXPECT_EQ(names[1], "example_com_8443.xml.part-fedcba98");
  EXPECT_EQ(names[2], "keep");
  EXPECT_TRUE(names[3].starts_with("keep/x.csv.part-")) << names[3];
  EXPECT_EQ(names[4], "notes.txt");
}

// The JSON-files output fills a folder that earlier exports filled too: its leftovers go.
TEST_F(StaleExportTest, TheJsonFilesFolderIsClearedOfItsLeftovers) {
  const fs::path folder = dir_.file("example_com_8443");
  fs::create_directories(folder);
  leave_killed_export(folder / "https___example_com_8443_.json");
  ASSERT_EQ(entries_under(folder).size(), 1u);

  ASSERT_TRUE(generate_report_outputs(db_path_, "s1", OutputFormat::kJsonFiles,
                                      dir_.path().string() + "/", {})
                  .ok());
  for (const std::string& name : entries_under(folder)) {
    EXPECT_FALSE(is_temporary_file_name(name)) << name;
  }
  EXPECT_EQ(entries_under(folder).size(), 5u);
}

}  // namespace
}  // namespace tarvelin::output
