// Configuration text: the fixed layout of the writer and the tolerant reader.
#include "core/config_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "gui_fakes.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::HasSubstr;

class ConfigTextTest : public ::testing::Test {
 protected:
  tarvelin::testing::TempDir config_home;
  tarvelin::testing::ScopedEnvironment config_home_env{"XDG_CONFIG_HOME",
                                                       config_home.path().c_str()};
  RecordingSink sink;
};

TEST_F(ConfigTextTest, WritesTheFortyOneKeysInTheirOrder) {
  AppConfig config;
  config.output_dir = "/home/ada/Documents/tvln";
  EXPECT_EQ(WriteConfigJson(config),
            "{\n"
            "  \"url\": \"\",\n"
            "  \"output_dir\": \"/home/ada/Documents/tvln\",\n"
            "  \"log_file\": \"\",\n"
            "  \"output_type\": 5,\n"
            "  \"concurrent_requests\": 20,\n"
            "  \"rate_limit\": 50,\n"
            "  \"spa\": false,\n"
            "  \"is_sitemap\": false,\n"
            "  \"disable_external_links\": false,\n"
            "  \"locale\": \"en\",\n"
            "  \"use_anthropic_analyzer\": false,\n"
            "  \"anthropic_api_key\": \"\",\n"
            "  \"anthropic_model\": \"claude-3-haiku-20240307\",\n"
            "  \"anthropic_prompt_file\": \"\",\n"
            "  \"anthropic_prompt\": \"\",\n"
            "  \"use_deepseek_analyzer\": false,\n"
            "  \"deepseek_api_key\": \"\",\n"
            "  \"deepseek_model\": \"deepseek-chat\",\n"
            "  \"deepseek_prompt_file\": \"\",\n"
            "  \"deepseek_prompt\": \"\",\n"
            "  \"use_openai_analyzer\": false,\n"
            "  \"openai_api_key\": \"\",\n"
            "  \"openai_model\": \"gpt-4o\",\n"
            "  \"openai_prompt_file\": \"\",\n"
            "  \"openai_prompt\": \"\",\n"
            "  \"use_gemini_analyzer\": false,\n"
            "  \"gemini_api_key\": \"\",\n"
            "  \"gemini_model\": \"gemini-1.5-flash-latest\",\n"
            "  \"gemini_prompt_file\": \"\",\n"
            "  \"gemini_prompt\": \"\",\n"
            "  \"user_agent\": \"Tarvelin Crawler\",\n"
            "  \"max_pages\": null,\n"
            "  \"html_templates_dir\": \"\",\n"
            "  \"semantic_similarity_threshold\": 0.95,\n"
            "  \"semantic_relevance_threshold\": 0.7,\n"
            "  \"semantic_report_path\": \"\",\n"
            "  \"device\": \"auto\",\n"
            "  \"audit_profile\": \"\",\n"
            "  \"enable_semantic_analysis\": false,\n"
            "  \"semantic_query\": \"\",\n"
            "  \"query_limit\": 10\n"
            "}\n");
}

// The audit profile, the semantic switch, the semantic query and the query limit were once kept
// in memory only, and a value set in the Settings dialog was lost at exit: they are stored too.
TEST_F(ConfigTextTest, EveryFieldReadsBack) {
  AppConfig written;
  written.url = "https://exämple.test/ü";
  written.output_dir = "/data/Überblick\\";  // a final backslash is doubled and read back single
  written.log_file = "/tmp/log \"quoted\".txt";
  written.output_type = 7;
  written.concurrent_requests = 3;
  written.rate_limit = 18446744073709551615ull;
  written.spa = true;
  written.is_sitemap = true;
  written.disable_external_links = true;
  written.locale = "zh-CN";
  written.use_anthropic_analyzer = true;
  written.anthropic_api_key = "sk-ant-secret";
  written.anthropic_model = "claude-x";
  written.anthropic_prompt_file = "/p/a.txt";
  written.anthropic_prompt = "Line one\nLine two\twith tab";
  written.use_deepseek_analyzer = true;
  written.deepseek_api_key = "ds-key";
  written.deepseek_model = "ds-model";
  written.deepseek_prompt_file = "/p/d.txt";
  written.deepseek_prompt = "请简短";
  written.use_openai_analyzer = true;
  written.openai_api_key = "sk-openai";
  written.openai_model = "gpt-x";
  written.openai_prompt_file = "/p/o.txt";
  written.openai_prompt = "back\\slash and /slash";
  written.use_gemini_analyzer = true;
  written.gemini_api_key = "gm-key";
  written.gemini_model = "gem-x";
  written.gemini_prompt_file = "/p/g.txt";
  written.gemini_prompt = "Be brief.";
  written.user_agent = "Agent/1.0";
  written.max_pages = 0;
  written.html_templates_dir = "/t";
  written.semantic_similarity_threshold = 0.5f;
  written.semantic_relevance_threshold = 0.25f;
  written.semantic_report_path = "/r.json";
  written.device = "cpu";
  written.audit_profile = "quick";
  written.enable_semantic_analysis = true;
  written.semantic_query = "cloud";
  written.query_limit = 3;

  const std::string text = WriteConfigJson(written);
  EXPECT_THAT(text, HasSubstr("\"output_dir\": \"/data/Überblick\\\\\",\n"));
  EXPECT_THAT(text, HasSubstr("\"anthropic_prompt\": \"Line one\\nLine two\\twith tab\""));
  for (const char* key : {"sk-ant-secret", "ds-key", "sk-openai", "gm-key"}) {
    EXPECT_THAT(text, ::testing::Not(HasSubstr(key)));  // keys are never written in plain
  }

  AppConfig read;
  ASSERT_TRUE(ReadConfigJson(text, read, sink));
  EXPECT_EQ(sink.text(), "");
  EXPECT_EQ(read.url, written.url);
  EXPECT_EQ(read.output_dir, written.output_dir);
  EXPECT_EQ(read.log_file, written.log_file);
  EXPECT_EQ(read.output_type, 7u);
  EXPECT_EQ(read.concurrent_requests, 3u);
  EXPECT_EQ(read.rate_limit, 18446744073709551615ull);
  EXPECT_TRUE(read.spa && read.is_sitemap && read.disable_external_links);
  EXPECT_EQ(read.locale, "zh-CN");
  EXPECT_TRUE(read.use_anthropic_analyzer && read.use_deepseek_analyzer &&
              read.use_openai_analyzer && read.use_gemini_analyzer);
  EXPECT_EQ(read.anthropic_api_key, "sk-ant-secret");
  EXPECT_EQ(read.deepseek_api_key, "ds-key");
  EXPECT_EQ(read.openai_api_key, "sk-openai");
  EXPECT_EQ(read.gemini_api_key, "gm-key");
  EXPECT_EQ(read.anthropic_model, "claude-x");
  EXPECT_EQ(read.anthropic_prompt_file, "/p/a.txt");
  EXPECT_EQ(read.anthropic_prompt, written.anthropic_prompt);
  EXPECT_EQ(read.deepseek_prompt, "请简短");
  EXPECT_EQ(read.openai_prompt, written.openai_prompt);
  EXPECT_EQ(read.gemini_model, "gem-x");
  EXPECT_EQ(read.gemini_prompt_file, "/p/g.txt");
  EXPECT_EQ(read.user_agent, "Agent/1.0");
  EXPECT_EQ(read.max_pages, 0u);  // 0 is a limit, not "none"
  EXPECT_EQ(read.html_templates_dir, "/t");
  EXPECT_FLOAT_EQ(read.semantic_similarity_threshold, 0.5f);
  EXPECT_FLOAT_EQ(read.semantic_relevance_threshold, 0.25f);
  EXPECT_EQ(read.semantic_report_path, "/r.json");
  EXPECT_EQ(read.device, "cpu");
  EXPECT_EQ(read.audit_profile, "quick");
  EXPECT_TRUE(read.enable_semantic_analysis);
  EXPECT_EQ(read.semantic_query, "cloud");
  EXPECT_EQ(read.query_limit, 3);
}

TEST_F(ConfigTextTest, AControlByteIsWrittenAsUEscapeAndReadBackAsItsSixCharacters) {
  AppConfig config;
  config.url = std::string("a\x01z");
  const std::string text = WriteConfigJson(config);
  EXPECT_THAT(text, HasSubstr("\"url\": \"a\\u0001z\""));
  AppConfig read;
  ASSERT_TRUE(ReadConfigJson(text, read, sink));
  EXPECT_EQ(read.url, "a\\u0001z");
}

struct ReadCase {
  const char* name;
  std::string text;
  std::function<bool(const AppConfig&)> holds;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadToleranceTest : public ConfigTextTest, public ::testing::WithParamInterface<ReadCase> {};

// Each case starts from a record whose numbers and texts differ from the defaults.
TEST_P(ReadToleranceTest, ReadsWhatItCan) {
  AppConfig config;
  config.url = "old";
  config.output_type = 2;
  config.concurrent_requests = 9;
  config.rate_limit = 9;
  config.max_pages = 9;
  config.semantic_similarity_threshold = 0.1f;
  config.spa = true;
  EXPECT_TRUE(ReadConfigJson(GetParam().text, config, sink));
  EXPECT_EQ(sink.text(), "");
  EXPECT_TRUE(GetParam().holds(config));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadToleranceTest,
    ::testing::Values(
        ReadCase{"EmptyText", "",
                 [](const AppConfig& c) {
                   return c.url.empty() && c.locale.empty() && c.device.empty() && !c.spa &&
                          !c.max_pages && c.output_type == 2 && c.concurrent_requests == 9 &&
                          c.rate_limit == 9 && c.semantic_similarity_threshold == 0.1f;
                 }},
        ReadCase{"BlankBeforeColonIsNotTheKey", R"({"url" : "x", "concurrent_requests" : 4})",
                 [](const AppConfig& c) { return c.url.empty() && c.concurrent_requests == 9; }},
        ReadCase{"OutputTypeOutOfRangeIsIgnored", R"({"output_type": 12})",
                 [](const AppConfig& c) { return c.output_type == 2; }},
        ReadCase{"OutputTypeByNameInAnyCase", R"({"output_type": "HTML-Folder"})",
                 [](const AppConfig& c) { return c.output_type == 5; }},
        ReadCase{"OutputTypeByNumber", R"({"output_type": 7})",
                 [](const AppConfig& c) { return c.output_type == 7; }},
        ReadCase{"QuotedTrueIsTrue", R"({"spa": "true"})",
                 [](const AppConfig& c) { return c.spa; }},
        ReadCase{"CapitalTrueIsFalse", R"({"spa": True})",
                 [](const AppConfig& c) { return !c.spa; }},
        ReadCase{"OneIsFalse", R"({"spa": 1})", [](const AppConfig& c) { return !c.spa; }},
        ReadCase{"MaxPagesZero", R"({"max_pages": 0})",
                 [](const AppConfig& c) { return c.max_pages == 0u; }},
        ReadCase{"MaxPagesNull", R"({"max_pages": null})",
                 [](const AppConfig& c) { return !c.max_pages; }},
        ReadCase{"FirstOccurrenceWinsWhateverTheNesting",
                 R"({"inner": {"url": "first"}, "url": "second"})",
                 [](const AppConfig& c) { return c.url == "first"; }},
        ReadCase{"EscapedQuotesStayInsideTheString", R"({"url": "a\"b\\"})",
                 [](const AppConfig& c) { return c.url == "a\"b\\"; }},
        ReadCase{"NumberEndsAtTheFirstNonDigit", "{\"concurrent_requests\": 12abc\n}",
                 [](const AppConfig& c) { return c.concurrent_requests == 12; }},
        ReadCase{"MinusWrapsAroundAsTheStandardConversionDoes", R"({"concurrent_requests": -1})",
                 [](const AppConfig& c) { return c.concurrent_requests == 4294967295u; }},
        ReadCase{"PlainKeyWithoutPrefixIsThePlainKey", R"({"openai_api_key": "sk-plain"})",
                 [](const AppConfig& c) {
                   return c.openai_api_key == "sk-plain" && c.stored_openai_api_key.text.empty();
                 }}));

struct ErrorCase {
  std::string text;
  std::string reason;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.text; }

class ConversionErrorTest : public ConfigTextTest,
                            public ::testing::WithParamInterface<ErrorCase> {};

// Reading stops at the bad key: the keys before it are read, those after keep their values.
TEST_P(ConversionErrorTest, StopsAtTheKeyAndSaysWhy) {
  AppConfig config;
  config.device = "kept";
  const std::string text =
      R"({"url": "u", "output_dir": "/o", "log_file": "l", "output_type": 3, )" + GetParam().text +
      R"(, "device": "read"})";
  EXPECT_FALSE(ReadConfigJson(text, config, sink));
  EXPECT_EQ(sink.pieces(),
            (std::vector<Piece>{Colored("Error: ", kRed),
                                Plain("Failed to parse JSON: " + GetParam().reason + "\n\n")}));
  EXPECT_EQ(config.url, "u");
  EXPECT_EQ(config.output_dir, "/o");
  EXPECT_EQ(config.log_file, "l");
  EXPECT_EQ(config.output_type, 3u);
  EXPECT_EQ(config.device, "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ConversionErrorTest,
    ::testing::Values(
        ErrorCase{R"("concurrent_requests": "abc")", "invalid stoul argument"},
        ErrorCase{R"("concurrent_requests": 4294967296)", "stoul argument out of range"},
        ErrorCase{R"("rate_limit": x)", "invalid stoull argument"},
        ErrorCase{R"("rate_limit": 99999999999999999999)", "stoull argument out of range"},
        ErrorCase{R"("max_pages": "many")", "invalid stoull argument"},
        ErrorCase{R"("semantic_similarity_threshold": high)", "invalid stof argument"},
        ErrorCase{R"("semantic_relevance_threshold": 1e99)", "stof argument out of range"}));

TEST(FindJsonValueTest, ReadsQuotedAndBareValues) {
  EXPECT_EQ(FindJsonValue(R"({"a": "x\"y"})", "a"), "x\\\"y");  // escapes stay in the raw value
  EXPECT_EQ(FindJsonValue(R"({"a": "x\\"})", "a"), "x\\\\");    // an even run ends the string
  EXPECT_EQ(FindJsonValue(R"({"a": "open)", "a"), "open");      // no closing quote: to the end
  EXPECT_EQ(FindJsonValue("{\"a\":\r\n\t 42 ,", "a"), "42");
  EXPECT_EQ(FindJsonValue(R"({"a": 1})", "b"), "");
  EXPECT_EQ(FindJsonValue(R"({"a":   )", "a"), "");
}

TEST(JsonEscapeTest, EscapesQuotesBackslashesAndControlBytesOnly) {
  EXPECT_EQ(JsonEscape("\"\\/\b\f\n\r\t\x1f\x7f\xc3\xa9"),
            "\\\"\\\\/\\b\\f\\n\\r\\t\\u001f\x7f\xc3\xa9");
  EXPECT_EQ(JsonUnescape("\\\"\\/\\\\\\b\\f\\n\\r\\t\\u0041\\x\\"), "\"/\\\b\f\n\r\t\\u0041\\x\\");
}

}  // namespace
}  // namespace tarvelin::gui::testing
