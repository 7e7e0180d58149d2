/*
 * Wraps JSON-LD in script elements, parses the page and compares what check_entities reports about
 * sameAs links, article authors, publishers, dates and visible bylines. The later tests go below
 * the issue keys: to messages and severities, and to the EntitySignals that walk_json_ld_entities
 * and collect_entity_signals fill.
 */
#include "quarnel/ai_readiness/entities.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_issues.h"

namespace tarvelin::ai_readiness {
namespace {

using ::testing::ElementsAre;

// The JSON goes in unescaped, so it must not contain a closing script tag.
std::string ld(const std::string& json) {
  return "<script type=\"application/ld+json\">" + json + "</script>";
}

struct EntityCase {
  const char* name;
  std::string html;
  std::vector<std::string> keys;
};

class EntitiesTest : public ::testing::TestWithParam<EntityCase> {};

TEST_P(EntitiesTest, GivesTheExpectedIssues) {
  EXPECT_EQ(keys_of(check_entities(
                PageFacts(parse("<html><body>" + GetParam().html + "</body></html>")))),
            GetParam().keys);
}

// Members without braces, so that a case can put its own @type in front. One case keeps only the
// part from "publisher" on; sameAs and author must therefore stay before it, or they would survive
// the cut.
const std::string kComplete =
    R"("sameAs":["https://x.example"],"author":{"name":"A"},"publisher":"P",)"
    R"("datePublished":"2024-01-01","dateModified":"2024-02-01")";

// Signals are pooled over the blocks of a page: the Organization's sameAs also serves the
// BlogPosting. An empty array, a blank string, null and an empty object count as absent, but false
// does not, so dateModified draws no issue of its own there. An author at any depth counts, yet
// still needs a visible byline, which the address element gives in the review case. Type names are
// case-sensitive: "article" is asked for sameAs only.
INSTANTIATE_TEST_SUITE_P(
    Pages, EntitiesTest,
    ::testing::Values(
        EntityCase{"NoTypeNoIssues", ld(R"({"name":"x"})"), {}},
        EntityCase{"UnparsableBlockSkipped", ld("{") + ld(R"({"@type":"Thing","sameAs":"s"})"), {}},
        EntityCase{"OrganizationThenBlogPostingWithoutAuthor",
                   ld(R"({"@type":"Organization","sameAs":"https://o.example"})") +
                       ld(R"({"@type":"BlogPosting","publisher":"P","datePublished":"d",)"
                          R"("dateModified":"m"})"),
                   {"ai_readiness.article_without_author"}},
        EntityCase{"EmptyValuesAreAbsent",
                   ld(R"({"@type":"Article","sameAs":[],"author":"  ","publisher":null,)"
                      R"("datePublished":{},"dateModified":false})"),
                   {"ai_readiness.no_same_as", "ai_readiness.article_without_author",
                    "ai_readiness.article_without_publisher", "ai_readiness.article_without_date"}},
        EntityCase{
            "AuthorDeepInsideAReviewCounts",
            ld(R"({"@type":"NewsArticle",)" + kComplete.substr(kComplete.find("\"publisher")) +
               R"(,"sameAs":"s","review":{"author":{"name":"R"}}})") +
                "<address> Jo </address>",
            {}},
        EntityCase{"AuthorWithoutByline",
                   ld(R"({"@type":"TechArticle",)" + kComplete + "}"),
                   {"ai_readiness.author_not_visible"}},
        EntityCase{"BlankBylineIsNotVisible",
                   ld(R"({"@type":"Report",)" + kComplete + "}") + "<span class=byline> </span>",
                   {"ai_readiness.author_not_visible"}},
        EntityCase{"RelAuthorByline",
                   ld(R"({"@type":["Thing","ScholarlyArticle"],)" + kComplete + "}") +
                       "<a rel=author href=/me>Me</a>",
                   {}},
        EntityCase{"LowerCaseArticleIsNoArticle",
                   ld(R"({"@type":"article"})"),
                   {"ai_readiness.no_same_as"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The message names BlogPosting, the article type, although Organization comes first. Issues are
// read by position: sameAs at 0, author at 1, date at 3.
TEST(EntitiesTest, TheTypeIsNamedAsWritten) {
  const auto issues = check_entities(PageFacts(
      parse("<body>" + ld(R"([{"@type":"Organization"},{"@type":"BlogPosting"}])") + "</body>")));
  ASSERT_EQ(issues.size(), 5u);
  EXPECT_EQ(issues[1].message,
            "This page declares BlogPosting but names no author, which assistants weigh when "
            "deciding whether to cite it");
  EXPECT_EQ(issues[1].severity, Severity::kHigh);
  EXPECT_EQ(issues[0].severity, Severity::kLow);
  EXPECT_EQ(issues[3].severity, Severity::kMedium);
}

// The 3 is skipped because it is no string. "A" from key "a" comes before "C" from key "b",
// although the text has them the other way round, because nlohmann::json keeps object keys sorted.
TEST(EntitySignalsTest, TypesInWalkOrderWithRepeats) {
  EntitySignals signals;
  walk_json_ld_entities(nlohmann::json::parse(R"({"@type":["A",3,"B"],"b":{"@type":"C"},
      "a":[{"@type":"A"}]})"),
                        signals);
  EXPECT_THAT(signals.types, ElementsAre("A", "B", "A", "C"));
}

// 200 nested arrays are refused and 100 are read, so the depth limit lies between them. The
// refused block comes first to show that the next one is still collected.
TEST(EntitySignalsTest, DeeplyNestedJsonLdIsRefusedWithoutHarm) {
  std::string deep(200, '[');
  deep += R"({"@type":"Article"})" + std::string(200, ']');
  std::string ok(100, '[');
  ok += R"({"@type":"Thing"})" + std::string(100, ']');
  const EntitySignals signals =
      collect_entity_signals(PageFacts(parse("<body>" + ld(deep) + ld(ok) + "</body>")));
  EXPECT_THAT(signals.types, ElementsAre("Thing"));
}

}  // namespace
}  // namespace tarvelin::ai_readiness
