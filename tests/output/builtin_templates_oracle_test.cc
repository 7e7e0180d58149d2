// The built-in report templates against Jinja2: rendered with the contexts of real pages and of
// a real index, both engines give the same text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/html_report_fixture.h"
#include "quarnel/output/builtin_templates.h"
#include "quarnel/output/generators/html_index.h"
#include "quarnel/output/generators/keyword_analysis.h"
#include "quarnel/output/generators/page_report_context.h"
#include "quarnel/output/safe_names.h"
#include "quarnel/output/template_store.h"
#include "support/jinja_oracle.h"

namespace tarvelin::output {
namespace {

// Renders the built-in templates with this program's engine and with Jinja2 and expects identical
// text. Each render is stored together with its template source and its context as JSON; Jinja
// then answers all the cases in one batch, and the results are matched by position. The pages are
// worked through first, because the index is built from the summaries and keywords they leave
// behind.
constexpr std::string_view kNames[] = {"page.html", "page_file.html", "index_file.html"};

TEST(BuiltinTemplatesOracleTest, RenderAsInJinjaOnRealContexts) {
  auto engine = register_templates(std::nullopt, kNames);
  ASSERT_TRUE(engine) << engine.error().message;

  std::vector<testing::OracleCase> cases;
  std::vector<std::string> ours;
  // A failed assertion in here leaves only the lambda, not the test. Both vectors grow after the
  // checks, so a failed render adds to neither and their positions stay in step.
  auto add = [&](std::string_view name, const base::tmpl::TemplateContext& context) {
    auto text = engine->render(name, context);
    ASSERT_TRUE(text) << text.error().display();
    cases.push_back(
        {std::string(name), std::string(*builtin_template_text(name)), context.to_json()});
    ours.push_back(*text);
  };

  KeywordTables keywords;
  std::vector<PageSummary> summaries;
  std::vector<PageWithOutputs> pages = report_session();
  // A page with field data that passes and every remaining AI section.
  pages.push_back(report_page(
      "https://site.example/fast",
      {{"complete_analysis", R"({"title":"Fast","web_vitals_score":99.96,"ngrams_1":{"fast":2}})"},
       {"deepseek_analysis", R"({"recommendations":["a","b"],"raw_response":"x\ny"})"},
       {"gemini_analysis", R"({"raw_response":"g"})"},
       {"field_vitals", R"({"key":"k","scope":"Origin","form_factor":"All","lcp_ms":1000,
                            "period_first":"2024-01-01","period_last":"2024-01-28"})"}}));
  // A page with more issues than its report lists.
  std::string issues = "[";
  // Two issues beyond the limit make the report cut its list. The comma goes before each entry but
  // the first, so the text stays a valid JSON array.
  for (std::uint64_t i = 0; i < kReportedIssues + 2; ++i) {
    issues += (i > 0 ? "," : "");
    issues += R"({"key":"k","message":"m)" + std::to_string(i) + R"(","link":"","severity":"low"})";
  }
  pages.push_back(report_page("https://site.example/many", {{"warnings", issues + "]"}}));
  for (const PageWithOutputs& page : pages) {
    const ReportPageOutputs outputs = parse_report_page_outputs(page.outputs);
    const auto body_context = build_page_context(page.page, outputs);
    add("page.html", body_context);
    // Rendered a second time because add returns nothing, and the page file needs the finished
    // body as part of its own context.
    auto body = engine->render("page.html", body_context);
    ASSERT_TRUE(body);
    add("page_file.html", build_page_file_context(page.page, outputs, *body));
    keywords.add_page(outputs.analyses);
    summaries.push_back({page.page.url, page_file_name(page.page.url, ""), outputs.issue_count()});
  }
  // Has to come after the loop, so that the ranking covers the keywords of all pages. The index is
  // rendered twice: here with the ranking and an empty last list, then without a ranking but with
  // two entries, one of them holding characters that matter in HTML.
  add("index_file.html", build_index_context("2024-05-01 12:00:00", pages.size(), summaries,
                                             keywords.take_ranking(pages.size()), {}));
  add("index_file.html",
      build_index_context(
          "2024-05-01 12:00:00", pages.size(), summaries, {},
          {{"AI readiness", "https://site.example/llms.txt", "llms", 1, {"No <llms.txt> & more"}},
           {"Field data", "https://site.example/", "origin", 0, {}}}));

  const auto answers = testing::render_with_jinja(cases);
  // Stops the test before the loop below could read past the end of a shorter answer list.
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(answers[i].ok) << cases[i].name << ": " << answers[i].error;
    EXPECT_EQ(ours[i], answers[i].text) << cases[i].name << " of case " << i;
  }
}

}  // namespace
}  // namespace tarvelin::output
