/*
 * Runs whole page analyses with AI providers switched on, against a local mock server instead of
 * the real services. The fixture clears provider keys and prompts from the environment and points
 * the settings at the mock; a test then switches providers on, adds routes for those that should
 * answer, and analyses a page. An answer fills the provider's section of the analyzer, while a
 * failure becomes an issue of the page and a log record. The analysis itself succeeds in both
 * cases.
 */
#include "quarnel/page/provider_step.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "offline_page_analyzer.h"
#include "support/log_lines.h"
#include "support/provider_mock.h"
#include "support/scoped_environment.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;
using testing::Response;

// The content is itself JSON held in a string: a list with one recommendation, which is why its
// quotes are escaped once more.
constexpr const char* kChatReply = R"({"choices":[{"message":{"content":"[\"Add a title\"]"}}]})";

class ProviderStepTest : public LogTest {
 protected:
  ProviderStepTest() {
    // Keys set on the machine that runs the tests would otherwise count as configured, and the
    // case of the missing Anthropic key would not fail as expected. A nullopt unsets the variable.
    for (const char* variable : {"ANTHROPIC_API_KEY", "DEEPSEEK_API_KEY", "OPENAI_API_KEY",
                                 "GEMINI_API_KEY", "OPENAI_PROMPT", "DEEPSEEK_PROMPT"}) {
      environment_.set(variable, std::nullopt);
    }
  }

  // Returned mutable so that a test can switch providers on before the analysis takes the settings
  // as const.
  std::shared_ptr<AnalyzerSettings> settings() {
    auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
    settings->disable_external_links = true;
    settings->provider_context = mock_.context();
    return settings;
  }

  PageAnalyzer analyze(std::shared_ptr<const AnalyzerSettings> settings, const std::string& url,
                       const std::string& body, const std::string& content_type) {
    PageAnalyzer analyzer = offline_page_analyzer(url, std::move(settings));
    http::HeaderMap headers;
    headers.emplace("content-type", content_type);
    // An EXPECT, since the fatal ASSERT forms cannot be used in a function that returns a value.
    EXPECT_TRUE(analyze_page_content(analyzer, body, headers).ok());
    return analyzer;
  }

  std::vector<const WarningOutput*> provider_issues(const PageAnalyzer& analyzer) {
    // The pointers refer into the analyzer's own list, so they hold only while that analyzer lives
    // and its warnings are not changed.
    std::vector<const WarningOutput*> found;
    for (const WarningOutput& issue : analyzer.warnings) {
      if (issue.message.find(" analyzer error: ") != std::string::npos) found.push_back(&issue);
    }
    return found;
  }

  testing::ScopedEnvironment environment_;
  testing::ProviderMock mock_;
  // Bound to a part of mock_, so it has to be declared after it.
  testing::TestHttpServer& server_ = mock_.server;
};

TEST_F(ProviderStepTest, AnswersFillSectionsAndFailuresBecomeMediumIssuesInProviderOrder) {
  // Opened before the analysis so that the records written during it land in this file.
  const std::string log = open_file("page.log");
  server_.route("POST", "/v1/chat/completions", Response(200, kChatReply));
  auto settings = this->settings();
  settings->use_anthropic = true;  // no key anywhere
  settings->use_openai = true;
  settings->openai.api_key = "sk-open";
  settings->use_gemini = true;
  settings->gemini.api_key = "g-key";  // the Gemini mock has no route: 404
  const PageAnalyzer analyzer =
      analyze(settings, "https://example.com/a", "<title>A</title><p>x</p>", "text/html");

  ASSERT_TRUE(analyzer.openai_analysis.has_value());
  EXPECT_EQ(analyzer.openai_analysis->recommendations, std::vector<std::string>{"Add a title"});
  // Unset both for a provider that failed and for DeepSeek, which was never switched on.
  EXPECT_FALSE(analyzer.anthropic_analysis.has_value());
  EXPECT_FALSE(analyzer.deepseek_analysis.has_value());
  EXPECT_FALSE(analyzer.gemini_analysis.has_value());

  const std::string anthropic_error =
      "Anthropic API key not configured and ANTHROPIC_API_KEY is not set";
  const auto issues = provider_issues(analyzer);
  // OpenAI stands between the two and succeeded, so it leaves no issue; Anthropic's comes before
  // Gemini's.
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0]->message, "Anthropic analyzer error: " + anthropic_error);
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text.
  EXPECT_EQ(issues[1]->message.rfind("Gemini analyzer error: Permanent error: Gemini API error: "
                                     "Status 404 Not Found",
                                     0),
            0u)
      << issues[1]->message;
  for (const WarningOutput* issue : issues) {
    EXPECT_EQ(issue->severity, Severity::kMedium);
    EXPECT_FALSE(issue->key.has_value());
    EXPECT_FALSE(issue->link.has_value());
  }
  // The two failures are worded differently in the log: a missing key stops the analyzer from
  // being created, the 404 comes while it runs.
  const auto records = log_records(log, kPageAnalyzerLogTarget);
  EXPECT_THAT(records,
              ::testing::Contains("Error creating Anthropic analyzer: " + anthropic_error));
  EXPECT_THAT(records, ::testing::Contains(::testing::StartsWith(
                           "Error running Gemini analyzer: Permanent error: Gemini API error")));
  // Only the log file hears of them.
  for (const std::string& line : received_lines()) {
    EXPECT_EQ(line.find("analyzer error"), std::string::npos) << line;
    EXPECT_EQ(line.find("Error creating"), std::string::npos) << line;
  }
}

TEST_F(ProviderStepTest, XmlPagesAreSentToo) {
  // DeepSeek is served from the same path as OpenAI, so the same route and reply do for both.
  server_.route("POST", "/v1/chat/completions", Response(200, kChatReply));
  auto settings = this->settings();
  settings->use_deepseek = true;
  settings->deepseek.api_key = "d-key";
  const PageAnalyzer analyzer =
      analyze(settings, "https://example.com/sitemap.xml",
              "<?xml version=\"1.0\"?><urlset><url><loc>https://example.com/</loc></url></urlset>",
              "application/xml");
  EXPECT_TRUE(analyzer.is_xml);
  ASSERT_TRUE(analyzer.deepseek_analysis.has_value());
  // Fatal, because the next line reads the first request.
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_NE(server_.requests()[0].body.find("urlset"), std::string::npos);
}

TEST_F(ProviderStepTest, SwitchedOffProvidersAreNotAsked) {
  auto settings = this->settings();
  // A key alone must not switch a provider on; the use_openai flag is left at its default.
  settings->openai.api_key = "sk-open";
  const PageAnalyzer analyzer = analyze(settings, "https://example.com/", "<p>x</p>", "text/html");
  EXPECT_TRUE(provider_issues(analyzer).empty());
  EXPECT_EQ(server_.request_count(), 0u);
}

}  // namespace
}  // namespace tarvelin
