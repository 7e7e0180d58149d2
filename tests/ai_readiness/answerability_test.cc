/*
 * Feeds small HTML pages to check_answerability and compares the issue keys it returns, in order.
 * The parameterised cases leave the head empty and vary the word count, the headings and the list
 * or table elements of the body. The FAQ tests put JSON-LD into the head or the body, and the last
 * one hands parsed JSON straight to collect_faq_questions.
 */
#include "quarnel/ai_readiness/answerability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_issues.h"

namespace tarvelin::ai_readiness {
namespace {

using ::testing::ElementsAre;

std::string words(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "word ";
  return text;
}

// Head and body are separate arguments because the place of a script matters: its text counts as
// visible in the body, not in the head.
std::string page(const std::string& head, const std::string& body) {
  return "<html><head>" + head + "</head><body>" + body + "</body></html>";
}

struct Case {
  const char* name;
  std::string body;
  std::vector<std::string> keys;
};

class AnswerabilityTest : public ::testing::TestWithParam<Case> {};

TEST_P(AnswerabilityTest, GivesTheExpectedIssues) {
  EXPECT_EQ(keys_of(check_answerability(PageFacts(parse(page("", GetParam().body))))),
            GetParam().keys);
}

// The blank after each heading keeps "Pricing", "Plans" and the next word apart, so the totals are
// exact: 2 + 297 = 299 words raise nothing, 2 + 298 = 300 raise both issues.
const std::string kTwoPlain = "<h2>Pricing</h2> <h3>Plans</h3> ";
const std::string kNoQuestion = "ai_readiness.no_question_headings";
const std::string kNoStructure = "ai_readiness.no_extractable_structure";

// The two headings add two words of their own.
INSTANTIATE_TEST_SUITE_P(
    Pages, AnswerabilityTest,
    ::testing::Values(
        Case{"Words299", kTwoPlain + "<p>" + words(297) + "</p>", {}},
        Case{"Words300", kTwoPlain + "<p>" + words(298) + "</p>", {kNoQuestion, kNoStructure}},
        Case{"OneHeadingAndBlankOnes",
             "<h1>Pricing</h1><h2>  </h2><h4></h4>" + words(400),
             {kNoStructure}},
        Case{"WhyLowerCases", "<h2>Why it matters</h2><h3>Pricing</h3><ul></ul>" + words(400), {}},
        Case{"WhateverIsNoQuestion",
             "<h2>Whatever you need</h2><h3>Pricing</h3><ol></ol>" + words(400),
             {kNoQuestion}},
        Case{"ApostropheJoinsTheWord",
             "<h2>What's new</h2><h3>Pricing</h3><table></table>" + words(400),
             {kNoQuestion}},
        Case{"QuestionMark", "<h2>Pricing?</h2><h3>Plans</h3><dl></dl>" + words(400), {}},
        Case{"FullWidthMarkDoesNotCount",
             "<h2>Pricing？</h2><h3>Plans</h3><dl></dl>" + words(400),
             {kNoQuestion}},
        Case{"PunctuationAroundTheFirstWord",
             "<h2>Plans</h2><h4>«DOES» it</h4><ul></ul>" + words(400),
             {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Three names can count here: the cost, cancel and support questions. The array type, the number 7
// and the name made of punctuation add nothing to the total the next test expects.
const std::string kFaq = R"(<script type="application/ld+json">
{"@type":"FAQPage","mainEntity":[
 {"@type":"Question","name":"What does it cost?"},
 {"@type":"Question","name":"Can I cancel?"},
 {"@type":["Question"],"name":"Array types are not collected"},
 {"@type":"Question","name":7},
 {"@type":"Question","name":"  ?! "},
 {"nested":{"deeper":[{"@type":"Question","name":"Is there support?"}]}}]}
</script>)";

TEST(FaqVisibilityTest, CountsQuestionsMissingFromTheNormalisedBodyText) {
  // "WHAT does it  COST!" matches "What does it cost?" once case, punctuation and blanks are
  // evened out, which leaves 2 of the 3 questions missing. The broken second block must not lose
  // the questions of the first.
  const auto issues = check_answerability(
      PageFacts(parse(page(kFaq + "<script type=application/ld+json>{bad</script>",
                           "<p>WHAT does it  COST!</p><p>short page</p>"))));
  ASSERT_THAT(keys_of(issues), ElementsAre("ai_readiness.faq_markup_not_visible"));
  EXPECT_EQ(issues[0].message,
            "2 FAQ question(s) in the structured data do not appear in the visible page text");
}

TEST(FaqVisibilityTest, MarkupInsideTheBodyIsVisibleText) {
  EXPECT_TRUE(check_answerability(PageFacts(parse(page("", kFaq)))).empty());
}

// An object's own name comes before those nested in it: "a", then its answer "b", then "c" from
// the next array element.
TEST(FaqVisibilityTest, CollectsQuestionsAtAnyDepthInOrder) {
  std::vector<std::string> questions;
  collect_faq_questions(nlohmann::json::parse(R"([{"@type":"Question","name":"a",
      "acceptedAnswer":{"@type":"Question","name":"b"}},{"x":{"@type":"Question","name":"c"}}])"),
                        questions);
  EXPECT_THAT(questions, ElementsAre("a", "b", "c"));
}

}  // namespace
}  // namespace tarvelin::ai_readiness
