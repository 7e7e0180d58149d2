/*
 * Checks how a page text is scored against a topic, first by shared words alone, then with
 * embedding vectors, and how the outcome of a scan is reported as JSON. An environment variable
 * decides whether vectors are used, so each scoring test sets it through a scoped object that must
 * be alive while the score is computed. A table-driven embedder replaces the sentence model, which
 * lets a test choose the exact cosine or make an embedding fail. The expected scores rest on the
 * default thresholds: 0.55 for the word share, 0.6 for the cosine and a bonus of 0.08.
 */
#include "quarnel/questions/topic_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "quarnel/questions/topic_retrieval_info.h"
#include "support/scoped_environment.h"

namespace tarvelin::questions {
namespace {

constexpr const char* kSwitch = "DISPATCHER_TOPIC_ENABLE_VECTOR";

// Embeds texts from a fixed table; texts outside it fail. Every topic key embeds to (1, 0), so
// a page vector (c, sqrt(1 - c^2)) has cosine c with any topic.
class TableEmbedder final : public TopicEmbedder {
 public:
  explicit TableEmbedder(std::map<std::string, float> page_cosines)
      : page_cosines_(std::move(page_cosines)) {}
  std::optional<std::vector<float>> embed(std::string_view text) override {
    ++calls;
    // Pages are looked up before the topic rule, so a topic key equal to a page text gets the
    // page's vector and a cosine of 1, whatever the table says. The map has no transparent
    // comparator, hence the std::string built from the view.
    const auto page = page_cosines_.find(std::string(text));
    if (page != page_cosines_.end()) {
      // The second component gives the vector length 1: for 0.9 it is sqrt(0.19), about 0.436.
      return std::vector<float>{page->second, std::sqrt(1 - page->second * page->second)};
    }
    if (text.substr(0, 6) == "topic ") return std::vector<float>{1, 0};
    return std::nullopt;
  }
  // Counts failed lookups too, so zero proves that no embedding was even tried.
  int calls = 0;

 private:
  // Whole page text to cosine. Values must lie between -1 and 1, or the square root in embed()
  // becomes NaN.
  std::map<std::string, float> page_cosines_;
};

TopicMatch lexical(std::string_view text, std::string_view topic) {
  testing::ScopedEnvironment off(kSwitch, std::nullopt);
  TableEmbedder embedder({});
  const TopicMatch match = topic_match_score(text, topic, TopicThresholds{}, embedder);
  // A non-fatal EXPECT is required here, because gtest's ASSERT macros return without a value and
  // do not compile in a function that returns a TopicMatch.
  EXPECT_EQ(embedder.calls, 0) << "no model is touched with vector matching off";
  return match;
}

// The results are stems rather than real words. That suits matching by containment: "pag" is still
// found inside "page", and "servic" inside "service". Blanks around the word are dropped and
// letters are lower-cased.
TEST(SingularizeTest, TakesPluralEndingsOff) {
  const struct {
    const char* word;
    const char* expected;
  } cases[] = {
      {"classes", "class"}, {"services", "servic"}, {"pages", "pag"},
      {"blogs", "blog"},    {"news", "new"},        {"es", "e"},
      {"s", "s"},           {" Pages\t", "pag"},    {"BOSSES", "boss"},
      {"glass", "gla"},     {"plan", "plan"},       {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(singularize(c.word), c.expected) << c.word;
}

// The share is found words over topic words: for "pricing plans enterprise", "pricing" and "plan"
// occur but "enterprise" does not, giving 2/3. A blank topic counts as contained and scores 1.
// With vectors off, the fallback flag is set here only in the rows that score 0.
TEST(TopicMatchTest, LexicalShareOfTopicWords) {
  const struct {
    const char* text;
    const char* topic;
    float score;
    bool fallback;
  } cases[] = {
      {"https://x.com/blog-post great blog post", "blog posts", 1.0f, false},
      {"https://x.com/ pricing plan", "pricing plans enterprise", 2.0f / 3.0f, false},
      {"our service", "services", 1.0f, false},
      {"anything", "", 1.0f, false},
      {"anything", "   ", 1.0f, false},
      {"https://x.com/about about us", "pricing", 0.0f, true},
      {"https://x.com/pricing prices", "pricing careers", 0.5f, false},
      // Containment is byte for byte: the caller lower-cases the page text.
      {"Pricing Page", "pricing", 0.0f, true},
  };
  for (const auto& c : cases) {
    const TopicMatch match = lexical(c.text, c.topic);
    EXPECT_FLOAT_EQ(match.score, c.score) << c.topic;
    EXPECT_FALSE(match.vector_used) << c.topic;
    EXPECT_EQ(match.lexical_fallback, c.fallback) << c.topic;
  }
}

// Letter case is ignored but blanks are not trimmed, so "true " leaves vectors off. An unset
// variable, an empty one and a byte that is not valid UTF-8 also read as off.
TEST(TopicMatchTest, VectorSwitchAcceptsOnlyExactWords) {
  const struct {
    std::optional<std::string> value;
    bool on;
  } cases[] = {
      {"1", true},      {"on", true}, {"yes", true}, {"TRUE", true},        {"True", true},
      {"true ", false}, {"2", false}, {"", false},   {std::nullopt, false}, {"\xff", false},
  };
  for (const auto& c : cases) {
    testing::ScopedEnvironment env(kSwitch, c.value);
    EXPECT_EQ(topic_vectors_enabled(), c.on) << c.value.value_or("(unset)");
  }
}

TEST(TopicMatchTest, VectorPathRaisesTheShareAndRewardsAgreement) {
  testing::ScopedEnvironment on(kSwitch, "true");
  const struct {
    const char* text;
    const char* topic;
    float cosine;
    float score;
  } cases[] = {
      // share 0.6 (3 of 5 words), cosine 0.9: the larger plus the bonus.
      {"alpha beta gamma", "topic alpha beta gamma delta", 0.9f, 0.98f},
      // The bonus is capped at 1.
      {"topic one", "topic one", 0.95f, 1.0f},
      // share 0.5 is below the match threshold: no bonus.
      {"topic two", "topic three", 0.9f, 0.9f},
      // cosine 0.5 is below the vector threshold: no bonus, the share stays.
      {"alpha beta gamma!", "topic alpha beta gamma omega", 0.5f, 0.6f},
  };
  for (const auto& c : cases) {
    TableEmbedder embedder({{c.text, c.cosine}});
    const TopicMatch match = topic_match_score(c.text, c.topic, TopicThresholds{}, embedder);
    // Compared with a tolerance because the cosine and the added bonus are rounded in float
    // arithmetic.
    EXPECT_NEAR(match.score, c.score, 1e-6) << c.topic;
    EXPECT_TRUE(match.vector_used) << c.topic;
    EXPECT_FALSE(match.lexical_fallback) << c.topic;
  }
}

TEST(TopicMatchTest, VectorFailuresFallBackToTheShare) {
  testing::ScopedEnvironment on(kSwitch, "yes");
  // No embedding for the page text (as with no installed model).
  TableEmbedder no_model({});
  // The share is 2/3 because the word "topic" is itself part of the topic and is missing from the
  // page text.
  TopicMatch match = topic_match_score("pricing plan", "topic pricing plans", {}, no_model);
  EXPECT_FLOAT_EQ(match.score, 2.0f / 3.0f);
  EXPECT_FALSE(match.vector_used);
  EXPECT_TRUE(match.lexical_fallback);
  // An empty topic key: the empty topic is contained, so the share is 1.
  TableEmbedder page_only({{"pricing plan", 0.9f}});
  match = topic_match_score("pricing plan", "  ", {}, page_only);
  EXPECT_FLOAT_EQ(match.score, 1.0f);
  EXPECT_TRUE(match.lexical_fallback);
  // A topic that cannot be embedded.
  match = topic_match_score("pricing plan", "no such topic", {}, page_only);
  EXPECT_TRUE(match.lexical_fallback);
}

TEST(TopicMatchTest, NanMatchThresholdNeverGivesTheBonus) {
  testing::ScopedEnvironment on(kSwitch, "1");
  TableEmbedder embedder({{"topic four", 0.99f}});
  TopicThresholds thresholds;
  // Every ordered comparison with NaN is false, so no share can reach this threshold.
  thresholds.match_threshold = std::numeric_limits<float>::quiet_NaN();
  const TopicMatch match = topic_match_score("topic four", "topic four", thresholds, embedder);
  EXPECT_FLOAT_EQ(match.score, 1.0f);
  EXPECT_TRUE(match.vector_used);
  TableEmbedder near({{"topic five x", 0.7f}});
  // This pair is the one that would reveal a bonus, since the score above is already at the cap of
  // 1. Two of three words give a share of 0.667, the cosine 0.7 is larger and passes 0.6, and a
  // bonus would make it 0.78.
  EXPECT_NEAR(topic_match_score("topic five x", "topic five y", thresholds, near).score, 0.7, 1e-6);
}

// The second flag alone decides fallback_used and takes precedence for the reason. With only the
// first flag set the reason is null, and the caller's idle text appears only when neither is set.
TEST(TopicRetrievalInfoTest, JsonWithSortedKeysAndWidenedThresholds) {
  const struct {
    TopicScanFlags flags;
    const char* idle;
    const char* json;
  } cases[] = {
      {{false, true},
       "no_topic_filters_applied",
       R"({"fallback_reason":"vector_unavailable_or_sparse_using_lexical_fallback","fallback_used":true,"match_threshold":0.550000011920929,"rerank_bonus":0.07999999821186066,"strategy":"hybrid_lexical_vector","vector_threshold":0.6000000238418579})"},
      {{true, false},
       "no_topic_filters_applied",
       R"({"fallback_reason":null,"fallback_used":false,"match_threshold":0.550000011920929,"rerank_bonus":0.07999999821186066,"strategy":"hybrid_lexical_vector","vector_threshold":0.6000000238418579})"},
      {{true, true},
       "no_vector_signal_used",
       R"({"fallback_reason":"vector_unavailable_or_sparse_using_lexical_fallback","fallback_used":true,"match_threshold":0.550000011920929,"rerank_bonus":0.07999999821186066,"strategy":"hybrid_lexical_vector","vector_threshold":0.6000000238418579})"},
      {{false, false},
       "no_vector_signal_used",
       R"({"fallback_reason":"no_vector_signal_used","fallback_used":false,"match_threshold":0.550000011920929,"rerank_bonus":0.07999999821186066,"strategy":"hybrid_lexical_vector","vector_threshold":0.6000000238418579})"},
  };
  for (const auto& c : cases) {
    // Comparing the dumped string also pins key order and digits: 0.55 held as a float and widened
    // to double prints as 0.550000011920929.
    EXPECT_EQ(
        topic_retrieval_info_json(make_topic_retrieval_info(TopicThresholds{}, c.flags, c.idle))
            .dump(),
        c.json);
  }
  // JSON has no NaN or infinity, and nlohmann::json dumps both as null, while the finite 0.25
  // stays a number.
  TopicThresholds odd{std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), 0.25f};
  const nlohmann::json json =
      topic_retrieval_info_json(make_topic_retrieval_info(odd, {}, "no_topic_filters_applied"));
  EXPECT_EQ(
      json.dump(),
      R"({"fallback_reason":"no_topic_filters_applied","fallback_used":false,"match_threshold":null,"rerank_bonus":0.25,"strategy":"hybrid_lexical_vector","vector_threshold":null})");
}

}  // namespace
}  // namespace tarvelin::questions
