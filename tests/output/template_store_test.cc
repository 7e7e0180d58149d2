// The template store: recognized names, folder files over built-in texts, and read failures.
#include "quarnel/output/template_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "quarnel/output/builtin_templates.h"
#include "quarnel/output/template_dir.h"
#include "support/temp_dir.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

// The lookup's result is dereferenced unchecked, so pass only names that have a built-in text.
std::string builtin(std::string_view name) { return std::string(*builtin_template_text(name)); }

// Two of the refused names exist as files in the folder, which shows that the name itself is
// refused before a matching file could count.
TEST(TemplateStoreTest, OnlyTheFiveExactNamesAreRecognized) {
  testing::TempDir folder;
  folder.write("Page.html", "x");
  folder.write("page.htm", "x");
  // Names are compared as given: no case folding, no trimming of the trailing space, no resolving
  // of "..".
  for (const char* name : {"Page.html", "page.htm", "page.html ", "../page.html"}) {
    const auto text = load_template_source(folder.path().string(), name);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, std::string(name) + " is not a recognized HTML template");
  }
}

TEST(TemplateStoreTest, AFolderFileReplacesTheBuiltInTextAndIsReadAnewEachTime) {
  testing::TempDir folder;
  folder.write("sitemap_graph.html", "graph");
  const std::string path = folder.path().string();
  // The folder holds only sitemap_graph.html here, so page.html falls back to its built-in text;
  // without a folder, the next line does the same.
  EXPECT_EQ(*load_template_source(path, "page.html"), builtin("page.html"));
  EXPECT_EQ(*load_template_source(std::nullopt, "index_file.html"), builtin("index_file.html"));
  EXPECT_EQ(*load_template_source(path, "sitemap_graph.html"), "graph");
  // The same name was already loaded from this folder above, so a remembered result would fail the
  // next check.
  folder.write("page.html", "mine");
  EXPECT_EQ(*load_template_source(path, "page.html"), "mine");
  fs::remove(folder.file("page.html"));
  // A directory under the template's name counts as no file: the built-in text is used and no read
  // error is reported.
  fs::create_directory(folder.file("page.html"));
  EXPECT_EQ(*load_template_source(path, "page.html"), builtin("page.html"));
  EXPECT_EQ(*load_template_source((folder.path() / "gone").string(), "page.html"),
            builtin("page.html"));
}

TEST(TemplateStoreTest, AFileThatCannotBeReadIsAnErrorWithoutFallback) {
  testing::TempDir folder;
  // The byte c3 opens a two-byte UTF-8 sequence and 28 cannot continue one, so the text is invalid
  // in the middle.
  const auto file = folder.write("page_file.html", "ok \xc3\x28 not utf-8");
  auto text = load_template_source(folder.path().string(), "page_file.html");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message, "Could not read HTML template " + file.string() +
                                      ": stream did not contain valid UTF-8");

  // One byte over the limit of 1 << 20 = 1048576; the text is plain ASCII, so only its size can be
  // refused.
  folder.write("page_file.html", std::string((1 << 20) + 1, 'x'));
  text = load_template_source(folder.path().string(), "page_file.html");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message, "Could not read HTML template " + file.string() +
                                      ": the file is larger than 1048576 bytes");
}

TEST(TemplateStoreTest, TemplateSourceReadsTheProcessWideFolder) {
  testing::TempDir folder;
  folder.write("topic_cluster_graph.html", "topics");
  // A false result means the folder was accepted. The spaces and the newline around the path must
  // be trimmed for the next lookup to find the file.
  ASSERT_FALSE(configure_template_dir("  " + folder.path().string() + "\n"));
  EXPECT_EQ(*template_source("topic_cluster_graph.html"), "topics");
  EXPECT_EQ(*template_source("page.html"), builtin("page.html"));
  // The setting is shared by the whole process, so it is cleared before the temporary folder goes
  // away and other tests run.
  ASSERT_FALSE(configure_template_dir(std::nullopt));
  EXPECT_EQ(*template_source("topic_cluster_graph.html"), builtin("topic_cluster_graph.html"));
}

TEST(TemplateStoreTest, ParseErrorsCarryTheFileOrBuiltInLabel) {
  testing::TempDir folder;
  const auto file = folder.write("index_file.html", "{{ total_pages }");
  // Only index_file.html stands in the folder. page.html comes from its built-in text and parses,
  // so the error names the file's full path.
  const std::string_view names[] = {"page.html", "index_file.html"};
  const auto engine = register_templates(folder.path().string(), names);
  ASSERT_FALSE(engine);
  EXPECT_EQ(engine.error().message,
            "Could not parse HTML template " + file.string() +
                ": syntax error: unexpected '}', expected end of output tag (line 1)");
  // One unknown name fails the whole call, even after a good one.
  const std::string_view unknown[] = {"page.html", "notes.html"};
  EXPECT_EQ(register_templates(std::nullopt, unknown).error().message,
            "notes.html is not a recognized HTML template");
  const std::string_view builtins[] = {"page.html", "page_file.html", "index_file.html"};
  EXPECT_TRUE(register_templates(std::nullopt, builtins));
}

}  // namespace
}  // namespace tarvelin::output
