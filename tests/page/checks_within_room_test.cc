// A check that makes an entry per element builds its lists within the room its section of the
// page's stored result has, and what the page stores is exactly what building every entry and
// fitting afterwards would store: the same entries, the same issues, the same left-out counts.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/html/document.h"
#include "base/json/json_text_writer.h"
#include "base/url.h"
#include "quarnel/analyzers/accessibility_analyzer.h"
#include "quarnel/analyzers/css_analyzer.h"
#include "quarnel/analyzers/javascript_analyzer.h"
#include "quarnel/page/section_fitting.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/output_budget.h"
#include "quarnel/page_result/page_output_sections_json.h"
#include "support/repeat.h"

namespace tarvelin {
namespace {

using testing::repeat;

// Numbered copies of `before` N `after`, so that each element is its own.
std::string numbered(std::string_view before, std::string_view after, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text.append(before).append(std::to_string(i)).append(after);
  }
  return text;
}

// Fits each section handed over to `budget`, notes how many entries it held before the fitting,
// and keeps its stored text.
class FittingSink final : public SectionSink {
 public:
  explicit FittingSink(OutputBudget& budget) : budget_(budget) {}

  void put(CssAnalysis css) override {
    entries_before_fitting =
        css.stylesheets.size() + css.potential_duplicates.size() + css.accessibility_issues.size();
    fit_css(budget_, css);
    stored = written(write_css_analysis, css);
  }
  void put(StructuredDataAnalysis) override {}
  void put(JavaScriptAnalysis javascript) override {
    entries_before_fitting = javascript.scripts.size();
    fit_javascript(budget_, javascript);
    stored = written(write_javascript_analysis, javascript);
  }
  void put(AccessibilityResult accessibility) override {
    entries_before_fitting = accessibility.violations.size();
    fit_accessibility(budget_, accessibility);
    stored = written(write_accessibility_result, accessibility);
  }
  void put(std::vector<LinkInfo>, std::size_t) override {}

  std::size_t entries_before_fitting = 0;
  std::string stored;

 private:
  template <typename Write, typename Section>
  static std::string written(Write write, const Section& section) {
    JsonTextWriter writer(JsonLayout::kCompact);
    write(writer, section);
    return writer.text();
  }

  OutputBudget& budget_;
};

struct Outcome {
  std::string stored;
  std::vector<WarningOutput> issues;
  std::vector<std::pair<std::string_view, std::size_t>> left_out;
  std::size_t entries_before_fitting = 0;
  std::size_t entries_after_fitting = 0;
};

// Runs a fresh check on the page and fits its section to a page budget: within the room while
// it builds when `bounded`, else only when it hands its section over.
Outcome run(const std::function<std::unique_ptr<Analyzer>()>& make_check, std::string_view html,
            bool bounded) {
  const auto document = base::html::Document::parse(html);
  OutputBudget budget(html.size());
  const PageFacts facts(document, bounded ? &budget : nullptr);
  Outcome outcome;
  IssueList issues(outcome.issues);
  std::unique_ptr<Analyzer> check = make_check();
  EXPECT_FALSE(check->check(facts, *base::Url::parse("https://example.com/page"), issues));
  FittingSink sink(budget);
  check->hand_over(sink);
  outcome.stored = std::move(sink.stored);
  outcome.left_out = budget.left_out();
  outcome.entries_before_fitting = sink.entries_before_fitting;
  return outcome;
}

struct Case {
  const char* name;
  std::function<std::unique_ptr<Analyzer>()> make_check;
  std::string html;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ChecksWithinRoom : public ::testing::TestWithParam<Case> {};

TEST_P(ChecksWithinRoom, BuildOnlyWhatFitsAndStoreWhatFittingEverythingWould) {
  const Case& c = GetParam();
  const Outcome bounded = run(c.make_check, c.html, true);
  const Outcome fitted_after = run(c.make_check, c.html, false);

  EXPECT_EQ(bounded.stored, fitted_after.stored);
  EXPECT_EQ(bounded.issues, fitted_after.issues);
  EXPECT_EQ(bounded.left_out, fitted_after.left_out);
  // The page overflows the section, and the bounded check built no entry that was dropped.
  ASSERT_EQ(fitted_after.left_out.size(), 1u);
  EXPECT_GT(fitted_after.left_out[0].second, 1000u);
  EXPECT_LT(bounded.entries_before_fitting, fitted_after.entries_before_fitting / 4);
}

template <typename Check>
std::function<std::unique_ptr<Analyzer>()> make() {
  return [] { return std::make_unique<Check>(); };
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ChecksWithinRoom,
    ::testing::Values(Case{"ImagesWithoutAlt", make<AccessibilityAnalyzer>(),
                           "<html lang=en><body>" + numbered("<img src=/i/", ".png>", 40'000) +
                               repeat("<a href=/x></a>", 100) + "<h1>a</h1><h3>b</h3>"},
                      Case{"DuplicateSelectors", make<CssAnalyzer>(),
                           "<style>" + repeat("a{\n", 100'000) + "</style>"},
                      Case{"StylesheetLinks", make<CssAnalyzer>(),
                           numbered("<link rel=stylesheet href=/c/", ".css>", 20'000)},
                      Case{"StyleAttributes", make<CssAnalyzer>(),
                           numbered("<p style=\"color:red\">", "</p>", 20'000)},
                      Case{"Scripts", make<JavaScriptAnalyzer>(),
                           "<body>" + numbered("<script src=/s/", ".js></script>", 40'000) +
                               repeat("<script>x()</script>", 100)}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// An ordinary page fits: the bounded run builds every entry and leaves nothing out.
TEST(ChecksWithinRoom, OrdinaryPagesBuildEveryEntry) {
  const std::string html =
      "<html><head><link rel=stylesheet href=/a.css><style>p{color:#fff}\np{}</style>"
      "<script src=/app.js></script></head><body><img src=/i.png><a href=/b></a>"
      "<p style=\"color:red\">x</p></body></html>";
  for (const auto& make_check :
       {make<AccessibilityAnalyzer>(), make<CssAnalyzer>(), make<JavaScriptAnalyzer>()}) {
    const Outcome bounded = run(make_check, html, true);
    const Outcome fitted_after = run(make_check, html, false);
    EXPECT_EQ(bounded.stored, fitted_after.stored);
    EXPECT_EQ(bounded.issues, fitted_after.issues);
    EXPECT_TRUE(bounded.left_out.empty());
    EXPECT_GT(bounded.entries_before_fitting, 0u);
  }
}

}  // namespace
}  // namespace tarvelin
