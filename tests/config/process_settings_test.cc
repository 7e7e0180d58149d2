// The process settings of the C interface, checked against the environment they write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "config_test_support.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "tarvelin_lib.h"

namespace tarvelin::testing {
namespace {

// Pairs a setter with the variable it must write. The variable's name, in lower case, also names
// the test.
struct TextSetting {
  const char* variable;
  bool (*set)(const char*);
};

class TextSettings : public SettingsTest, public ::testing::WithParamInterface<TextSetting> {};

// The two spaces in front and the one behind must arrive in the variable, so these setters do not
// trim.
TEST_P(TextSettings, StoreTheCallersTextUnchanged) {
  const TextSetting& s = GetParam();
  EXPECT_TRUE(s.set("  value 値 "));
  EXPECT_EQ(env_value(s.variable), "  value 値 ");
  EXPECT_TRUE(s.set(""));
  EXPECT_EQ(env_value(s.variable), "") << "an empty text sets an empty variable";
}

// The text is checked before anything is written: after three refusals the variable still holds
// the first value, which one comparison at the end proves for all of them.
TEST_P(TextSettings, RefuseNullAndInvalidText) {
  const TextSetting& s = GetParam();
  ASSERT_TRUE(s.set("before"));
  EXPECT_FALSE(s.set(nullptr));
  EXPECT_FALSE(s.set("bad\xff"));
  // The bytes have the shape of a three-byte sequence but would decode to U+D800, which UTF-8
  // forbids. A check of lead and continuation bytes alone would let them through.
  EXPECT_FALSE(s.set("\xed\xa0\x80"));  // an encoded surrogate
  EXPECT_EQ(env_value(s.variable), "before");
}

INSTANTIATE_TEST_SUITE_P(
    Setters, TextSettings,
    ::testing::Values(TextSetting{"DB_PATH", set_db_path},
                      TextSetting{"DEVICE_TYPE", set_device_type},
                      TextSetting{"USER_AGENT", set_user_agent}, TextSetting{"LOCALE", set_locale},
                      TextSetting{"OPENAI_PROMPT", set_openai_prompt},
                      TextSetting{"ANTHROPIC_PROMPT", set_anthropic_prompt},
                      TextSetting{"DEEPSEEK_PROMPT", set_deepseek_prompt},
                      TextSetting{"GEMINI_PROMPT", set_gemini_prompt},
                      TextSetting{"ENABLED_CATEGORIES", set_enabled_categories},
                      TextSetting{"DISABLED_CATEGORIES", set_disabled_categories}),
    // Lower case: GoogleTest skips a test whose name starts with DISABLED_.
    [](const auto& info) {
      std::string name = info.param.variable;
      // The cast to unsigned char is needed because std::tolower is undefined for negative values
      // other than EOF, and plain char may be signed.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return name;
    });

class ProcessSettings : public SettingsTest {};

// The largest 64-bit value would come out as -1 if it passed through a signed type. A count of 0
// is written as "0" and does not remove the variable.
TEST_F(ProcessSettings, CountsAreWrittenAsPlainDecimalText) {
  set_max_pages(0);
  EXPECT_EQ(env_value("MAX_PAGES"), "0");
  set_rate_limit(std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(env_value("RATE_LIMIT"), "18446744073709551615");
  set_concurrent_requests(std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(env_value("CONCURRENT_REQUESTS"), "4294967295");
  // A second call replaces the earlier text.
  set_max_pages(100);
  EXPECT_EQ(env_value("MAX_PAGES"), "100");
}

// The variable holds a word and not the number passed in. Zero writes "false" and does not unset
// the variable.
TEST_F(ProcessSettings, SemanticAnalysisFlagIsTrueForAnyNonzeroValue) {
  set_enable_semantic_analysis(-1);
  EXPECT_EQ(env_value("ENABLE_SEMANTIC_ANALYSIS"), "true");
  set_enable_semantic_analysis(0);
  EXPECT_EQ(env_value("ENABLE_SEMANTIC_ANALYSIS"), "false");
}

// The code is the index into the list, from 0 for "full" to 5 for "custom". The order is part of
// the interface, since a host passes only the number.
TEST_F(ProcessSettings, AuditProfileCodesWriteTheirNames) {
  const char* names[] = {"full", "critical", "core", "standard", "quick", "custom"};
  for (std::uint32_t code = 0; code < 6; ++code) {
    EXPECT_TRUE(set_audit_profile(code));
    EXPECT_EQ(env_value("AUDIT_PROFILE"), names[code]);
  }
  // 6 is the first code past the list. The refused codes leave "custom", written by code 5 in the
  // last turn of the loop.
  EXPECT_FALSE(set_audit_profile(6));
  EXPECT_FALSE(set_audit_profile(std::numeric_limits<std::uint32_t>::max()));
  EXPECT_EQ(env_value("AUDIT_PROFILE"), "custom");
}

// The removed list must be complete, because the test expects every other setting variable to
// survive.
struct ClearCase {
  const char* name;
  void (*clear)();
  std::vector<std::string> removed;
};

class ClearFunctions : public SettingsTest, public ::testing::WithParamInterface<ClearCase> {};

// All variables are filled first, so both a forgotten one and one removed by mistake show up. For
// max_pages only MAX_PAGES may vanish, while RATE_LIMIT must still read "set". Only names in
// setting_variables() are watched, so a new setting has to be added there.
TEST_P(ClearFunctions, RemoveTheirVariablesAndNothingElse) {
  const ClearCase& c = GetParam();
  for (const std::string& name : setting_variables()) set_env(name, "set");
  c.clear();
  for (const std::string& name : setting_variables()) {
    const bool removed = std::find(c.removed.begin(), c.removed.end(), name) != c.removed.end();
    EXPECT_EQ(env_value(name), removed ? std::nullopt : std::optional<std::string>("set")) << name;
  }
  c.clear();  // clearing unset variables is no error
}

// The first three cases share no variable and together cover all 17 in setting_variables(): 10 for
// the configuration, 4 prompts and 3 for the audit profile. Clearing the configuration therefore
// leaves prompts and profile in place.
INSTANTIATE_TEST_SUITE_P(
    Functions, ClearFunctions,
    ::testing::Values(ClearCase{"all_config",
                                clear_all_config,
                                {"DB_PATH", "LOG_FILE", "HTML_TEMPLATES_DIR",
                                 "ENABLE_SEMANTIC_ANALYSIS", "CONCURRENT_REQUESTS", "RATE_LIMIT",
                                 "MAX_PAGES", "DEVICE_TYPE", "USER_AGENT", "LOCALE"}},
                      ClearCase{"all_prompts",
                                clear_all_prompts,
                                {"ANTHROPIC_PROMPT", "DEEPSEEK_PROMPT", "GEMINI_PROMPT",
                                 "OPENAI_PROMPT"}},
                      ClearCase{"audit_profile_settings",
                                clear_audit_profile_settings,
                                {"AUDIT_PROFILE", "ENABLED_CATEGORIES", "DISABLED_CATEGORIES"}},
                      ClearCase{"openai_prompt", clear_openai_prompt, {"OPENAI_PROMPT"}},
                      ClearCase{"anthropic_prompt", clear_anthropic_prompt, {"ANTHROPIC_PROMPT"}},
                      ClearCase{"deepseek_prompt", clear_deepseek_prompt, {"DEEPSEEK_PROMPT"}},
                      ClearCase{"gemini_prompt", clear_gemini_prompt, {"GEMINI_PROMPT"}},
                      ClearCase{"max_pages", clear_max_pages, {"MAX_PAGES"}}),
    [](const auto& info) { return std::string(info.param.name); });

class HtmlTemplatesDirSetting : public SettingsTest {
 protected:
  // The base class only unsets variables, so whatever else the setter keeps is undone through the
  // setter itself, before the environment is cleared.
  void TearDown() override {
    EXPECT_TRUE(set_html_templates_dir(""));
    SettingsTest::TearDown();
  }

  // Expects the folder to be refused with `message`, leaving the variable as it was.
  void expect_refused(const std::string& folder, const std::string& message) {
    // One test calls this several times, and lines from an earlier refusal would break the
    // comparison with exactly one message.
    host_.clear();
    // Written straight to the environment, because the setter would refuse a text that names no
    // usable folder.
    set_env("HTML_TEMPLATES_DIR", "previous");
    EXPECT_FALSE(set_html_templates_dir(folder.c_str()));
    EXPECT_EQ(host_.lines(), std::vector<std::string>{message});
    EXPECT_EQ(env_value("HTML_TEMPLATES_DIR"), "previous");
  }

  // As a member it exists before the test body starts and until after TearDown, and each test gets
  // a new one with its own fixture object.
  LogLines host_{&set_logging_callback};
};

TEST_F(HtmlTemplatesDirSetting, AcceptedFolderIsRecordedUntrimmed) {
  TempDir folder;
  folder.write("sitemap_graph.html", "<html></html>");
  // Padding on both sides separates the two uses of the text: the folder is found without the
  // spaces, while the variable keeps them.
  const std::string text = "  " + folder.path().string() + " ";
  EXPECT_TRUE(set_html_templates_dir(text.c_str()));
  EXPECT_EQ(env_value("HTML_TEMPLATES_DIR"), text);
  EXPECT_TRUE(host_.lines().empty());
}

// Blank text is a success here and removes the variable, whereas the setters in TextSettings store
// an empty text as an empty variable.
TEST_F(HtmlTemplatesDirSetting, BlankTextClearsAndRemovesTheVariable) {
  set_env("HTML_TEMPLATES_DIR", "/somewhere");
  EXPECT_TRUE(set_html_templates_dir("   "));
  EXPECT_EQ(env_value("HTML_TEMPLATES_DIR"), std::nullopt);
  EXPECT_TRUE(host_.lines().empty());
}

// The cases run from a path that does not exist, through one that is no folder, to folders without
// a usable template. Each has its own message.
TEST_F(HtmlTemplatesDirSetting, RefusedFoldersAreReportedWithTheirReason) {
  TempDir root;
  const std::string names =
      "(index_file.html, page_file.html, page.html, sitemap_graph.html, "
      "topic_cluster_graph.html)";
  const std::string missing = (root.path() / "missing").string();
  expect_refused(missing, "HTML template directory " + missing + " does not exist");

  const std::string file = root.write("notes.txt", "x").string();
  expect_refused(file, "HTML template path " + file + " is not a directory");

  const std::filesystem::path empty = root.path() / "empty";
  std::filesystem::create_directory(empty);
  expect_refused(empty.string(), "HTML template directory " + empty.string() +
                                     " holds none of the recognized templates " + names +
                                     "; it is empty");

  // A recognized name that is a folder does not count; entries are listed sorted by bytes.
  const std::filesystem::path other = root.path() / "other";
  // Creates both the folder and the page.html folder inside it.
  std::filesystem::create_directories(other / "page.html");
  std::filesystem::create_directory(other / "old");
  std::ofstream(other / "notes.txt") << "x";
  // Upper case "Z" (0x5A) sorts before "n" (0x6E), so Zeta.txt comes first; an order that ignored
  // case would put it last.
  std::ofstream(other / "Zeta.txt") << "x";
  expect_refused(other.string(), "HTML template directory " + other.string() +
                                     " holds none of the recognized templates " + names +
                                     "; it contains: Zeta.txt, notes.txt, old, page.html");
}

// NULL is not treated as blank text: it is refused and the variable stays. Unlike a refused
// folder, it is not reported to the host.
TEST_F(HtmlTemplatesDirSetting, NullOrInvalidTextChangesNothing) {
  set_env("HTML_TEMPLATES_DIR", "previous");
  EXPECT_FALSE(set_html_templates_dir(nullptr));
  EXPECT_FALSE(set_html_templates_dir("bad\xff"));
  EXPECT_EQ(env_value("HTML_TEMPLATES_DIR"), "previous");
  EXPECT_TRUE(host_.lines().empty());
}

}  // namespace
}  // namespace tarvelin::testing
