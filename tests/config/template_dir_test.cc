// The process-wide template folder of the report outputs.
#include "quarnel/output/template_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace tarvelin {
namespace {

using testing::TempDir;

class TemplateDir : public ::testing::Test {
 protected:
  // The folder is process-wide, so one left installed would reach the next test.
  void TearDown() override { (void)configure_template_dir(std::nullopt); }
};

TEST_F(TemplateDir, StoresTheTrimmedFolderAndClearsOnBlankOrNoText) {
  TempDir folder;
  folder.write("topic_cluster_graph.html", "");
  // Success is nullopt; a failure returns the error text. The ideographic space U+3000 must be
  // trimmed too, so trimming goes beyond ASCII blanks.
  EXPECT_EQ(configure_template_dir("\u3000 " + folder.path().string() + "\n"), std::nullopt);
  EXPECT_EQ(current_template_dir(), folder.path().string());

  EXPECT_EQ(configure_template_dir(" \t"), std::nullopt);
  EXPECT_EQ(current_template_dir(), std::nullopt);

  // Installed again so that the clearing by nullopt has something to remove.
  EXPECT_EQ(configure_template_dir(folder.path().string()), std::nullopt);
  EXPECT_EQ(configure_template_dir(std::nullopt), std::nullopt);
  EXPECT_EQ(current_template_dir(), std::nullopt);
}

// The new folder must be checked before the old one is given up.
TEST_F(TemplateDir, RefusedFolderLeavesTheInstalledOneInPlace) {
  TempDir good;
  good.write("page_file.html", "");
  TempDir empty;
  ASSERT_EQ(configure_template_dir(good.path().string()), std::nullopt);
  EXPECT_NE(configure_template_dir(empty.path().string()), std::nullopt);
  EXPECT_EQ(current_template_dir(), good.path().string());
}

TEST_F(TemplateDir, EachRecognizedNameAloneMakesAFolderUsable) {
  for (std::string_view name : kRecognizedTemplateNames) {
    TempDir folder;
    // The file is empty, so the name alone decides.
    folder.write(std::string(name), "");
    EXPECT_EQ(load_template_dir(folder.path().string()), std::nullopt) << name;
  }
}

TEST_F(TemplateDir, NamesThatDifferInCaseOrEndingDoNotCount) {
  TempDir folder;
  folder.write("Page.html", "");
  folder.write("page.htm", "");
  EXPECT_NE(load_template_dir(folder.path().string()), std::nullopt);
}

TEST_F(TemplateDir, EntryNamesThatAreNotUtf8AreListedLossily) {
  TempDir folder;
  // The folder holds just this entry, so the message must end with its name, the byte 0xFF shown
  // as U+FFFD. A strict conversion would fail or drop the entry instead.
  std::ofstream(folder.path() / "a\xff.txt") << "x";
  const std::optional<std::string> error = load_template_dir(folder.path().string());
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->ends_with("; it contains: a\xEF\xBF\xBD.txt")) << *error;
}

}  // namespace
}  // namespace tarvelin
