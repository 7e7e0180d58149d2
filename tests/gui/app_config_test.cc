/*
 * Checks the values a fresh configuration starts with, how its output folder is derived from the
 * environment, and what Clone copies. Constructing a configuration and cloning one both touch the
 * disk, since each tries to create the default output folder. The folder tests therefore point the
 * environment at temporary directories before they build anything.
 */
#include "core/app_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarvelin::gui {
namespace {

TEST(AppConfigTest, Defaults) {
  const AppConfig config;
  EXPECT_EQ(config.url, "");
  // Code 5 is html-folder in the output-type table.
  EXPECT_EQ(config.output_type, 5u);
  EXPECT_EQ(config.concurrent_requests, 20u);
  EXPECT_EQ(config.rate_limit, 50u);
  EXPECT_EQ(config.locale, "en");
  EXPECT_EQ(config.anthropic_model, "claude-3-haiku-20240307");
  EXPECT_EQ(config.deepseek_model, "deepseek-chat");
  EXPECT_EQ(config.openai_model, "gpt-4o");
  EXPECT_EQ(config.gemini_model, "gemini-1.5-flash-latest");
  EXPECT_EQ(config.user_agent, "Tarvelin Crawler");
  EXPECT_FALSE(config.max_pages.has_value());
  EXPECT_FLOAT_EQ(config.semantic_similarity_threshold, 0.95f);
  EXPECT_FLOAT_EQ(config.semantic_relevance_threshold, 0.7f);
  EXPECT_EQ(config.device, "auto");
  EXPECT_EQ(config.query_limit, 10);
}

TEST(AppConfigTest, DefaultOutputFolderIsCreatedInTheDocumentsFolder) {
  tarvelin::testing::TempDir documents;
  // The trailing slash must be dropped before "/tvln" is appended, or the path would hold a double
  // slash.
  const std::string with_slash = documents.path().string() + "/";
  tarvelin::testing::ScopedEnvironment xdg("XDG_DOCUMENTS_DIR", with_slash.c_str());
  const AppConfig config;
  EXPECT_EQ(config.output_dir, documents.path().string() + "/tvln");
  EXPECT_TRUE(std::filesystem::is_directory(config.output_dir));

  // Removed while the program runs, it comes back with the next copy.
  std::filesystem::remove(config.output_dir);
  const AppConfig copy = config.Clone();
  EXPECT_TRUE(std::filesystem::is_directory(copy.output_dir));
}

TEST(AppConfigTest, WithoutXdgTheDocumentsFolderIsUnderHome) {
  tarvelin::testing::TempDir home;
  // Passing nullopt removes the variable for this test, which forces the fallback to HOME.
  tarvelin::testing::ScopedEnvironment xdg("XDG_DOCUMENTS_DIR", std::nullopt);
  tarvelin::testing::ScopedEnvironment home_env("HOME", home.path().c_str());
  // No ~/Documents: the path is named, the folder cannot be made one level deep.
  EXPECT_EQ(GetDefaultOutputDir(), home.path().string() + "/Documents/tvln");
  // Only the last folder of the path is ever created, so a missing parent stays missing and no
  // error is raised.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "Documents"));
}

TEST(AppConfigTest, CloneCarriesEveryFieldIncludingTheMemoryOnlyOnes) {
  // Each field set below gets a value other than its default, for example query_limit 3 instead of
  // 10, so a field that Clone forgets shows up as a mismatch.
  AppConfig config;
  config.url = "https://a.test";
  config.max_pages = 0;
  config.audit_profile = "quick";
  config.enable_semantic_analysis = true;
  config.semantic_query = "cloud";
  config.query_limit = 3;
  config.gemini_prompt = "Be brief.";
  const AppConfig copy = config.Clone();
  EXPECT_EQ(copy.url, "https://a.test");
  EXPECT_EQ(copy.max_pages, 0u);  // a limit of 0 is not "no limit"
  EXPECT_EQ(copy.audit_profile, "quick");
  EXPECT_TRUE(copy.enable_semantic_analysis);
  EXPECT_EQ(copy.semantic_query, "cloud");
  EXPECT_EQ(copy.query_limit, 3);
  EXPECT_EQ(copy.gemini_prompt, "Be brief.");
}

}  // namespace
}  // namespace tarvelin::gui
