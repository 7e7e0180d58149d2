// A report file appears under its name only when it is whole: until then the text goes to a
// temporary file beside it, which a stopped or failed writer leaves behind no trace of.
#include "quarnel/output/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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
  EXPECT_TRUE(during.front().starts_with("report.json.part-")) << during.front();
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
