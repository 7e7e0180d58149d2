// Ordinary requests and questions read exactly as they were before the extractors and the
// question plans became linear-time scans: every line of ordinary_prompts.jsonl holds a prompt
// and what the cue-word interpreter, the plan builder and the follow-up step gave for it when
// they still ran on backtracking regular expressions.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/nl_commands/nl_command_interpreter.h"
#include "quarnel/nl_commands/nl_value_extractors.h"
#include "quarnel/questions/context_follow_up.h"
#include "quarnel/questions/metrics_query_plan.h"

namespace tarvelin::questions {
namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json plan_json(const MetricsQueryPlan& plan) {
  Json compare = nullptr;
  if (plan.compare_topics) compare = {plan.compare_topics->first, plan.compare_topics->second};
  return {{"metric", plan.metric},
          {"sql", plan.sql},
          {"page_filter", optional_json(plan.page_filter)},
          {"crawl_domain", optional_json(plan.crawl_domain)},
          {"topic_include", optional_json(plan.topic_include)},
          {"topic_exclude", optional_json(plan.topic_exclude)},
          {"min_ttfb_ms", optional_json(plan.min_ttfb_ms)},
          {"top_n", optional_json(plan.top_n)},
          {"compare_topics", compare}};
}

// A remembered topic question, so that every follow-up cue has something to act on.
NlSessionContext remembered_topic_question() {
  RememberedQuery last;
  last.metric = std::string(kTopicPages);
  last.question = "pages about pricing not about careers under /docs";
  last.topic_include = "pricing";
  last.topic_exclude = "careers";
  last.page_filter = "%/docs%";
  return NlSessionContext{last, true};
}

// What the text-reading steps make of one prompt.
Json readings(const std::string& prompt) {
  nl_commands::AnchorEmbeddingCache cache;
  const auto no_model = []() -> std::optional<nl_commands::TextEmbedder> { return std::nullopt; };
  const std::string command = nl_commands::serialize_nl_command_result(
      nl_commands::interpret_nl_command(prompt, no_model, cache));
  MetricsQueryPlan plan = build_metrics_query_plan(prompt);
  const Json plain_plan = plan_json(plan);
  const std::vector<std::string> applied =
      apply_follow_up(plan, remembered_topic_question(), prompt);
  std::optional<std::string> model =
      nl_commands::find_model_id_candidate(prompt, nl_commands::model_id_pattern());
  return {{"prompt", prompt},
          {"command", Json::parse(command)},
          {"plan", plain_plan},
          {"follow_up", {{"applied", applied}, {"plan", plan_json(plan)}}},
          {"model_id", optional_json(model)}};
}

TEST(OrdinaryPrompts, ReadAsBefore) {
  std::ifstream golden(TARVELIN_TEST_DATA_DIR "/ordinary_prompts.jsonl");
  ASSERT_TRUE(golden);
  std::size_t count = 0;
  for (std::string line; std::getline(golden, line);) {
    const Json expected = Json::parse(line);
    const Json actual = readings(expected.at("prompt").get<std::string>());
    EXPECT_EQ(actual, expected) << "was:  " << expected.dump() << "\nnow:  " << actual.dump();
    ++count;
  }
  EXPECT_GE(count, 100u);
}

}  // namespace
}  // namespace tarvelin::questions
