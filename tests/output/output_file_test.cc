// A report file appears under its name only when it is whole: until then the text goes to a
// temporary file beside it, which a stopped or failed writer leaves behind no trace of.
#include "quarnel/output/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "output/html_report_fixture.h"
#include "quarnel/output/generators/json_report.h"
#include "quarnel/output/temporary_files.h"
#include "support/temp_dir.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFileTest, TheFileAppearsOnlyWhenClosed) {
  testing::TempDir dir;
  const std::string path = dir.file("report.json").string();
  OutputFile file(path);
  file.write("{\"pages\": [");
  file.write('\n');
  // While it is written, only a temporary file named after it exists.
  EXPECT_FALSE(fs::exists(path));
  const std::vector<std::string> during = files_in(dir.path());
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(temporary_file_target(during.front()), "report.json") << during.front();
  file.write("]}\n");
  ASSERT_TRUE(file.close().ok());
  EXPECT_EQ(testing::TempDir::read(path), "{\"pages\": [\n]}\n");
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"report.json"});
}

TEST(OutputFileTest, AWriterStoppedPartWayLeavesTheEarlierFileAndNoOther) {
  testing::TempDir dir;
  const std::string path = dir.file("report.csv").string();
  ASSERT_TRUE(write_text_file(path, "the last complete export\n").ok());
  {
    OutputFile file(path);
    file.write("URL,Status Code\nhttps://a.example/,20");
  }  // stopped before its close
  EXPECT_EQ(testing::TempDir::read(path), "the last complete export\n");
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"report.csv"});
}

// A real export whose process the system ends part-way (its file outgrew the size limit, so
// the kernel sent SIGXFSZ, whose default action ends the process) leaves no file under the
// export's name, only the temporary file whose name says it is partial.
TEST(OutputFileTest, AnExportWhoseProcessIsKilledPartWayLeavesNoFinalFile) {
  testing::TempDir dir;
  const std::string path = dir.file("report.json").string();
  std::vector<PageWithOutputs> pages;
  for (int i = 0; i < 400; ++i) {
    pages.push_back(
        report_page("https://site.example/p/" + std::to_string(i),
                    {{"complete_analysis", R"({"title":")" + std::string(500, 't') + R"("})"}}));
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{0, 0};
    const rlimit small_files{16 * 1024, 16 * 1024};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setrlimit(RLIMIT_FSIZE, &small_files);
    std::signal(SIGXFSZ, SIG_DFL);
    static_cast<void>(write_json_report(pages, path));
    ::_exit(0);  // not reached: the export is larger than the limit
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_FALSE(fs::exists(path));
  const std::vector<std::string> left = files_in(dir.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(temporary_file_target(left.front()), "report.json") << left.front();
}

TEST(OutputFileTest, PathsThatNameNoFileFailWithTheSystemsError) {
  testing::TempDir dir;
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {"", "No such file or directory"},
      {dir.file("missing/report.xml").string(), "No such file or directory"},
      {dir.path().string() + "/", "Is a directory"},
  };
  for (const auto& c : cases) {
    OutputFile file(c.path);
    file.write("x");
    const OutputStatus status = file.close();
    EXPECT_FALSE(status.ok()) << c.path;
    EXPECT_EQ(status.message(), c.error) << c.path;
  }
  EXPECT_TRUE(files_in(dir.path()).empty());
}

}  // namespace
}  // namespace tarvelin::output
