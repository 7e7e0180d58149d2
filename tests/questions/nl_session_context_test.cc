/*
 * Checks how the question engine remembers a session's last question: which phrases switch that
 * memory, how the store copes with several threads, and what a follow-up takes over from the
 * remembered query. The later tests send questions through the whole engine, and each question may
 * change the context stored under its session id. The order of questions inside such a test is
 * therefore part of what it checks.
 */
#include "quarnel/questions/nl_session_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "metrics_question_fixture.h"

namespace tarvelin::questions {
namespace {

using nlohmann::json;

// The order of the phrase groups decides, not the word order of the question: reset first, then
// disable, then enable. So "disable context memory and reset context" is a reset. The last row has
// a typographic apostrophe, which does not match the ASCII "don't", so only "remember context" is
// found and it reads as enable.
TEST(ContextDirectiveTest, FirstPhraseGroupFoundDecides) {
  const struct {
    const char* question;
    std::optional<ContextDirective> directive;
  } cases[] = {
      {"please reset context", ContextDirective::kReset},
      {"clear context now", ContextDirective::kReset},
      {"forget previous query", ContextDirective::kReset},
      {"forget context", ContextDirective::kReset},
      {"disable context memory", ContextDirective::kDisable},
      {"turn off context memory", ContextDirective::kDisable},
      {"do not remember context", ContextDirective::kDisable},
      // Not read as "remember context": the disable phrases come first.
      {"don't remember context", ContextDirective::kDisable},
      {"enable context memory", ContextDirective::kEnable},
      {"turn on context memory", ContextDirective::kEnable},
      {"remember context please", ContextDirective::kEnable},
      {"use session context", ContextDirective::kEnable},
      {"disable context memory and reset context", ContextDirective::kReset},
      {"how many pages about context", std::nullopt},
      {"don\u2019t remember context", ContextDirective::kEnable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_context_directive(c.question), c.directive) << c.question;
  }
}

// The threads write disjoint ids while all of them read "thread-0-0", so stores run against both
// other stores and loads. Results are checked only after every thread is joined.
TEST(SessionContextStoreTest, ConcurrentStoresOfManySessionsAllLand) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        const std::string id = "thread-" + std::to_string(t) + "-" + std::to_string(i);
        // Even numbers store memory on. The checks below read number 198 and so expect true; 199,
        // the last one stored, is off.
        store_session_context(id, NlSessionContext{std::nullopt, i % 2 == 0});
        (void)load_session_context("thread-0-0");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    const auto context = load_session_context("thread-" + std::to_string(t) + "-198");
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->memory_enabled);
  }
  EXPECT_FALSE(load_session_context("thread-9-0"));
}

// The session id is both the crawl session of the fixture's data and the key of the memory,
// which lives for the whole process: each test starts with the memory of "s1" reset and off.
class ContextMemoryTest : public MetricsQuestionTest {
 protected:
  // Both directives are needed. Disabling keeps the remembered query, so without the reset a query
  // left by an earlier test would come back once a test enables memory. The reset leaves the
  // on/off flag alone, so memory is disabled separately.
  void SetUp() override {
    MetricsQuestionTest::SetUp();
    ask("reset context");
    ask("disable context memory");
  }
};

TEST_F(ContextMemoryTest, DirectivesAnswerWithoutTheDatabase) {
  const std::string nowhere = dir_.file("no/such/dir.db").string();
  const struct {
    const char* question;
    const char* answer;
  } cases[] = {
      {"Enable context memory",
       R"({"context":{"applied":[],"directive":"enable","enabled":true},"metric":"context_control","query":"Enable context memory","value":{"note":"Session context memory enabled for this session.","ok":true}})"},
      {"reset context",
       R"({"context":{"applied":[],"directive":"reset","enabled":true},"metric":"context_control","query":"reset context","value":{"note":"Session context memory reset for this session.","ok":true}})"},
      {"don't remember context",
       R"({"context":{"applied":[],"directive":"disable","enabled":false},"metric":"context_control","query":"don't remember context","value":{"note":"Session context memory disabled for this session.","ok":true}})"},
      {"disable context memory and reset context",
       R"({"context":{"applied":[],"directive":"reset","enabled":false},"metric":"context_control","query":"disable context memory and reset context","value":{"note":"Session context memory reset for this session.","ok":true}})"},
  };
  // The cases share "s1", so the enabled flag runs on from one to the next: enable sets it, the
  // reset keeps it true, the third case clears it and the last reset keeps it false.
  for (const auto& c : cases) {
    auto answer = query_crawl_metrics_nl(nowhere, "s1", c.question, true);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), c.answer);
  }
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  // Reset of a session never seen creates its entry: memory off, nothing remembered.
  EXPECT_EQ(ask("reset context", "never-seen")["context"]["enabled"], false);
  ASSERT_TRUE(load_session_context("never-seen"));
}

// Each step works on what the one before left. "docs" replaces "pricing", "careers" is added as
// the exclusion, and "bloggers" brings the scope %blog%, which "blog pages" did not give in the
// first step with memory off. The question with the leading blank counts as new, and its page
// count replaces the remembered topic query.
TEST_F(ContextMemoryTest, FollowUpSequences) {
  const struct {
    const char* question;
    const char* metric;
    const char* applied;
    bool enabled;
    const char* include;  // the topic_include of the filters ("null" for none)
    const char* exclude;
    const char* page_filter;
  } steps[] = {
      // Memory off: nothing is carried over.
      {"now only for blog pages", "page_count", "[]", false, "null", "null", "null"},
      {"enable context memory", "context_control", "[]", true, "", "", ""},
      {"pages about pricing", "topic_pages", "[]", true, R"("pricing")", "null", "null"},
      {"now only for docs pages", "topic_pages",
       R"(["inherited_metric_topic_pages","inherited_include_topic","applied_follow_up_include_topic"])",
       true, R"("docs")", "null", "null"},
      // The remembered query is now the docs one.
      {"same query but exclude careers", "topic_pages",
       R"(["inherited_metric_topic_pages","inherited_include_topic","applied_follow_up_exclude_topic"])",
       true, R"("docs")", R"("careers")", "null"},
      {"also for the bloggers", "topic_pages",
       R"(["inherited_metric_topic_pages","inherited_include_topic","inherited_exclude_topic","applied_follow_up_page_scope"])",
       true, R"("docs")", R"("careers")", R"("%blog%")"},
      // No cue: a blank before "now", "also" before a full stop.
      {" now how many pages", "page_count", "[]", true, "null", "null", "null"},
      // The remembered query is a page count now: nothing to inherit.
      {"now how many pages", "page_count", "[]", true, "null", "null", "null"},
  };
  for (const auto& s : steps) {
    const json answer = ask(s.question);
    ASSERT_FALSE(answer.is_null()) << s.question;
    EXPECT_EQ(answer["metric"], s.metric) << s.question;
    EXPECT_EQ(answer["context"]["applied"].dump(), s.applied) << s.question;
    EXPECT_EQ(answer["context"]["enabled"], s.enabled) << s.question;
    // Directive answers have no "filters" or "page_filter", and operator[] on a const json must
    // not be given a missing key.
    if (answer["metric"] == "context_control") continue;
    EXPECT_EQ(answer["filters"]["topic_include"].dump(), s.include) << s.question;
    EXPECT_EQ(answer["filters"]["topic_exclude"].dump(), s.exclude) << s.question;
    EXPECT_EQ(answer["page_filter"].dump(), s.page_filter) << s.question;
  }
}

TEST_F(ContextMemoryTest, FollowUpKeepsThePlanStatementAndListsItsPages) {
  ask("enable context memory");
  ask("pages about pricing");
  const json answer = ask("now for careers too, same as before", "s1", true);
  EXPECT_EQ(answer["metric"], "topic_pages");
  // The metric and the topic are inherited, but the statement stays that of the follow-up's own
  // plan, a page count. Its NOT IN list leaves out fixture rows 20 and 21.
  EXPECT_EQ(
      answer["sql"],
      "SELECT COUNT(*) FROM pages p WHERE p.crawl_session_id = ?1 AND coalesce(p.crawl_config, "
      "'') NOT IN ('{\"ai_readiness\":true}', '{\"field_vitals\":true}')");
  EXPECT_EQ(answer["explain"]["chosen_query_plan"]["sql"], answer["sql"]);
  // The inherited topic's one page, listed once though it stored two outputs.
  EXPECT_EQ(answer["value"].dump(),
            R"([{"title":"Pricing Plans","url":"https://shop.test/pricing"}])");
  // A follow-up whose own plan is another metric inherits nothing.
  EXPECT_EQ(ask("now list the crawled pages")["context"]["applied"].dump(), "[]");
}

TEST_F(ContextMemoryTest, OnlyAnsweredQuestionsAskedWithMemoryOnAreRemembered) {
  ask("enable context memory");
  ask("pages about pricing");
  ask("disable context memory");
  ask("pages about careers");  // asked while off: not remembered
  ask("enable context memory");
  // Fails on the database: not remembered either.
  const std::string missing = dir_.file("none.db").string();
  // Called directly because ask() would record the expected error as a test failure. Had this
  // question been remembered, the follow-up below would inherit "shop" instead of "pricing".
  EXPECT_FALSE(query_crawl_metrics_nl(missing, "s1", "pages about shop", false));
  const json answer = ask("now how many");
  EXPECT_EQ(answer["filters"]["topic_include"], "pricing");
  const auto context = load_session_context("s1");
  ASSERT_TRUE(context && context->last_query);
  // The follow-up is itself remembered, with its own wording but the inherited metric, so a
  // further follow-up builds on the merged query.
  EXPECT_EQ(context->last_query->question, "now how many");
  EXPECT_EQ(context->last_query->metric, "topic_pages");
  // Reset clears the remembered query and keeps memory on.
  ask("forget previous query");
  EXPECT_EQ(ask("now how many")["context"]["applied"].dump(), "[]");
}

}  // namespace
}  // namespace tarvelin::questions
