/*
 * Follows a page on its way to an AI provider and back. The HTML is cut to the provider's byte
 * limit, the prompt template is chosen and filled with URL and HTML, and the request goes to a
 * local mock server whose canned answer is parsed into recommendations. The helpers are tested
 * alone first; the fixture tests then use those same helpers to build the body they expect.
 */
#include "quarnel/providers/provider_page_analysis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "quarnel/providers/provider_requests.h"
#include "support/log_lines.h"
#include "support/provider_mock.h"

namespace tarvelin {
namespace {

using ::testing::EndsWith;
using testing::Response;

// Begins with a space, which is part of the text that must be appended.
const std::string kMarker = " [... content truncated ...]";
const std::string kEuro = "\xe2\x82\xac";  // three bytes

// The limit counts bytes, not characters.
struct CutCase {
  const char* name;
  std::string html;
  std::size_t limit;
  std::string expected;
};

class TruncatePageHtml : public ::testing::TestWithParam<CutCase> {};

// The marker is added after the cut and is not counted in the limit: 50,001 bytes become 50,000
// plus the 28 of the marker, so the result is longer than the input was.
TEST_P(TruncatePageHtml, CutsOnACharacterBoundaryWithTheMarker) {
  EXPECT_EQ(truncate_page_html(GetParam().html, GetParam().limit), GetParam().expected);
}

// After 49,999 letters the euro sign fills bytes 50,000 to 50,002, so it is dropped whole and the
// cut falls back to 49,999. After 49,997 it ends exactly at 50,000 and stays. The same 50,003-byte
// page is below Gemini's 80,000 and passes without a marker.
INSTANTIATE_TEST_SUITE_P(
    Table, TruncatePageHtml,
    ::testing::Values(CutCase{"ExactlyAtTheLimit", std::string(50'000, 'a'), kProviderHtmlLimit,
                              std::string(50'000, 'a')},
                      CutCase{"OneByteOver", std::string(50'001, 'a'), kProviderHtmlLimit,
                              std::string(50'000, 'a') + kMarker},
                      CutCase{"ThreeByteCharacterAcrossTheLimit",
                              std::string(49'999, 'a') + kEuro + "b", kProviderHtmlLimit,
                              std::string(49'999, 'a') + kMarker},
                      CutCase{"CharacterEndingAtTheLimit", std::string(49'997, 'a') + kEuro + "b",
                              kProviderHtmlLimit, std::string(49'997, 'a') + kEuro + kMarker},
                      CutCase{"GeminiTakesTheSamePageWhole", std::string(49'999, 'a') + kEuro + "b",
                              kGeminiHtmlLimit, std::string(49'999, 'a') + kEuro + "b"},
                      CutCase{"GeminiOver", std::string(80'001, 'a'), kGeminiHtmlLimit,
                              std::string(80'000, 'a') + kMarker}),
    [](const auto& info) { return std::string(info.param.name); });

// The built-in templates keep their placeholders at this stage and gain a sentence asking for the
// locale's language, here en.
TEST(PromptTemplate, BuiltInPromptsEndWithTheLocaleSentence) {
  const std::string openai = prompt_template(std::nullopt, "openai.seo_analysis_prompt", "t");
  EXPECT_THAT(openai, ::testing::StartsWith("You are an AI assistant from OpenAI. Analyze the "
                                            "HTML content of the webpage at {url} "));
  EXPECT_THAT(openai, EndsWith("<html_content>\n{html_content}\n</html_content> Please respond "
                               "ONLY in the language with locale code: en."));
  const std::string anthropic = prompt_template(std::nullopt, "anthropic.seo_analysis_prompt", "t");
  EXPECT_THAT(anthropic,
              ::testing::StartsWith("You are Claude, an AI assistant from Anthropic. Analyze"));
  const std::string gemini = prompt_template(std::nullopt, "gemini.seo_analysis_prompt", "t");
  EXPECT_THAT(gemini, EndsWith("\n\nHTML Content:\n{html_content} Please respond ONLY in the "
                               "language with locale code: en."));
  // A custom prompt replaces the built-in one as it stands, without the locale sentence.
  EXPECT_EQ(prompt_template(std::string("Mine: {url}"), "openai.seo_analysis_prompt", "t"),
            "Mine: {url}");
}

struct FillCase {
  const char* name;
  std::string prompt_template;
  std::string url;
  std::string html;
  std::string expected;
};

class FillPrompt : public ::testing::TestWithParam<FillCase> {};

// The order of the two replacements is visible in the result. HTML is filled into text that
// already holds the URL, so an {html_content} inside the URL is replaced too, while a {url} inside
// the page stays because that pass is over.
TEST_P(FillPrompt, UrlFirstThenHtml) {
  const FillCase& c = GetParam();
  EXPECT_EQ(fill_prompt(c.prompt_template, c.url, c.html), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FillPrompt,
    ::testing::Values(FillCase{"EveryPlaceholder", "{url} {html_content} {url}", "http://x/", "<p>",
                               "http://x/ <p> http://x/"},
                      FillCase{"HtmlPlaceholderInsideUrlIsFilled", "A {url}",
                               "http://x/{html_content}", "<b>", "A http://x/<b>"},
                      FillCase{"UrlPlaceholderInsideHtmlStays", "{html_content}", "http://x/",
                               "<p>{url}</p>", "<p>{url}</p>"},
                      FillCase{"CustomPromptWithoutPlaceholders", "Be brief.", "http://x/", "<p>",
                               "Be brief."}),
    [](const auto& info) { return std::string(info.param.name); });

// GoogleTest builds a new fixture for each test, so the mock server starts without recorded
// requests.
class ProviderPageAnalysisTest : public ::testing::Test {
 protected:
  SendContext context() { return mock_.context(); }

  testing::ProviderMock mock_;
  // Refers into mock_ and must stay declared after it, since members are initialised in order of
  // declaration.
  testing::TestHttpServer& server_ = mock_.server;
  LogLines lines_;
};

// The body the worker must send: the whole serialised document, cut to the limit, in the
// built-in prompt.
TEST_F(ProviderPageAnalysisTest, SendsTheCutDocumentInTheBuiltInPrompt) {
  // With its tags the page has 60,007 bytes, above the 50,000 limit and below Gemini's 80,000, so
  // one document covers both the cut and the whole case.
  const std::string page = "<p>" + std::string(60'000, 'x') + "</p>";
  const base::html::Document document = base::html::Document::parse(page);
  const std::string url = "http://site.test/a";
  server_.route("POST", "/v1/chat/completions",
                Response(200, R"({"choices":[{"message":{"content":"- Add a title"}}]})"));
  server_.route("POST", "/v1beta/models/gemini-m:generateContent",
                Response(200, R"({"candidates":[{"content":{"parts":[{"text":"[]"}]}}]})"));

  const AiAnalyzer openai{"k", "gpt-5", std::nullopt};
  const ProviderAnalysis answer = openai_analyze(openai, document, url, context());
  ASSERT_TRUE(answer) << answer.error().message;
  // The bullet is stripped from the recommendation, while raw_response keeps the answer as it was
  // sent.
  EXPECT_EQ(answer->recommendations, std::vector<std::string>{"Add a title"});
  EXPECT_EQ(answer->raw_response, "- Add a title");

  // Cuts the serialised document rather than the page string, because parsing may add elements the
  // source did not have. The check on the marker makes sure that the cut really happened.
  const std::string cut = truncate_page_html(document.html(), kProviderHtmlLimit);
  ASSERT_THAT(cut, EndsWith(kMarker));
  const std::string prompt =
      fill_prompt(prompt_template(std::nullopt, "openai.seo_analysis_prompt", ""), url, cut);
  ASSERT_EQ(server_.requests().size(), 1u);
  // The limits table gives gpt-5 128000 with use_max_completion set, so the number goes in the
  // third place and the second stays empty.
  EXPECT_EQ(server_.requests()[0].body,
            request_body(OpenAIRequest{"gpt-5", std::nullopt, 128000, {{"user", prompt}}}));

  // With a prompt of only the placeholder, the text sent is the document itself and nothing else.
  const AiAnalyzer gemini{"k", "gemini-m", std::string("{html_content}")};
  // An answer of [] is a success with no recommendations, not an error.
  const ProviderAnalysis empty = gemini_analyze(gemini, document, url, context());
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_TRUE(empty->recommendations.empty());
  ASSERT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.requests()[1].body, request_body(GeminiRequest{{{{{document.html()}}}}}));
}

// A line feed cannot stand in an HTTP header value, so the worker fails while preparing the key.
// The error text reaches the caller, and the request count of zero shows that nothing was sent.
TEST_F(ProviderPageAnalysisTest, WorkerFailuresReturnTheirText) {
  const base::html::Document document = base::html::Document::parse("<p>x</p>");
  const AiAnalyzer analyzer{"bad\nkey", "deepseek-flash", std::nullopt};
  const ProviderAnalysis answer = deepseek_analyze(analyzer, document, "http://a/", context());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "Failed to create API key header");
  EXPECT_EQ(server_.request_count(), 0u);
}

}  // namespace
}  // namespace tarvelin
