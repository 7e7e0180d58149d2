#include "quarnel/page/analyzer_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/page/page_analyzer_issues.h"
#include "quarnel/providers/analyzer_settings.h"

namespace tarvelin {
namespace {

using K = AnalyzerKind;

// Both sets have the same type, so swapping them in the constructor call would still compile. The
// enabled ids matter for the custom profile; the full profile is used below with an empty enabled
// set and still opens its gates, less the disabled ids.
CategoryFilter only(std::initializer_list<AnalyzerCategory> ids, AuditProfile profile,
                    std::initializer_list<AnalyzerCategory> disabled = {}) {
  CategoryFilter::CategorySet enabled_set;
  CategoryFilter::CategorySet disabled_set;
  for (auto id : ids) enabled_set.set(id);
  for (auto id : disabled) disabled_set.set(id);
  return CategoryFilter(profile, enabled_set, disabled_set);
}

// These checks, in the order they run; the order decides which of two issues with the same
// message survives on a page. A check added later may run anywhere among them.
const std::vector<AnalyzerKind> kKnownOrder = {K::kCss,
                                               K::kStructuredData,
                                               K::kJavaScript,
                                               K::kAccessibility,
                                               K::kLinks,
                                               K::kContent,
                                               K::kExternalLink,
                                               K::kUrl,
                                               K::kInternationalization,
                                               K::kAiReadiness,
                                               K::kMetadata,
                                               K::kMobile,
                                               K::kPerformance,
                                               K::kSecurity,
                                               K::kWebVitals};

// The kinds of `kinds` that kKnownOrder names, in their order: the cases below speak of those
// checks only, so a check added later needs no new expectation here.
std::vector<AnalyzerKind> known(const std::vector<AnalyzerKind>& kinds) {
  std::vector<AnalyzerKind> kept;
  // Filters without sorting or removing repeats, so a wrong order or a kind listed twice still
  // shows in the comparison.
  std::ranges::copy_if(kinds, std::back_inserter(kept),
                       [](AnalyzerKind kind) { return std::ranges::count(kKnownOrder, kind) > 0; });
  return kept;
}

std::vector<AnalyzerKind> row_kinds() {
  std::vector<AnalyzerKind> kinds;
  for (const PageCheck& check : kPageChecks) kinds.push_back(check.kind);
  return kinds;
}

TEST(PageChecks, RunTheKnownChecksInTheirOrder) { EXPECT_EQ(known(row_kinds()), kKnownOrder); }

// The full profile enables every gate: an HTML page runs every row, in the rows' order.
TEST(PageChecks, FullProfileRunsEveryRowOnAnHtmlPage) {
  // Compared without known(), so a row added later is covered too and must be enabled by the full
  // profile.
  EXPECT_EQ(select_page_checks(CategoryFilter(AuditProfile::kFull), {}), row_kinds());
}

TEST(PageChecks, EveryRowHasItsOwnKindAndNameAndBuildsItsCheck) {
  const AnalyzerSettings settings = AnalyzerSettings::defaults();
  std::set<AnalyzerKind> kinds;
  std::set<std::string_view> names;
  for (const PageCheck& check : kPageChecks) {
    SCOPED_TRACE(check.name);
    // insert() gives false in `second` when the value is already in the set, which is how a
    // repeated kind, or a repeated name below, is caught.
    EXPECT_TRUE(kinds.insert(check.kind).second);
    EXPECT_TRUE(names.insert(check.name).second);
    EXPECT_TRUE(check.name.starts_with("k"));
    EXPECT_NE(check.table, nullptr);
    EXPECT_NE(create_page_check(check.kind, {"https://example.com/", settings}), nullptr);
  }
}

// These names are what a failed comparison of kinds shows, in place of bare numbers or bytes.
TEST(PageChecks, AKindPrintsAsItsName) {
  EXPECT_EQ(::testing::PrintToString(K::kCss), "kCss");
  EXPECT_EQ(::testing::PrintToString(K::kWebVitals), "kWebVitals");
  EXPECT_EQ(::testing::PrintToString(std::vector<AnalyzerKind>{K::kUrl, K::kLinks}),
            "{ kUrl, kLinks }");
}

// `name` becomes part of the test's name, so letters, digits and underscores only. `kinds` is
// compared as it stands with a list cut down by known(), so it may name only kinds from
// kKnownOrder, in that order.
struct SelectCase {
  std::string name;
  CategoryFilter filter;
  AnalyzerSelection page;
  std::vector<AnalyzerKind> kinds;
};

class SelectPageAnalyzers : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectPageAnalyzers, GivesTheEnabledChecksInRunningOrder) {
  EXPECT_EQ(known(select_page_analyzers(GetParam().filter, GetParam().page)), GetParam().kinds);
}

// The last ten of kKnownOrder. The five before them, from CSS to links, are not chosen by
// select_page_analyzers() but put in front by select_page_checks().
const std::vector<AnalyzerKind> kAllTen = {
    K::kContent,     K::kExternalLink, K::kUrl,    K::kInternationalization,
    K::kAiReadiness, K::kMetadata,     K::kMobile, K::kPerformance,
    K::kSecurity,    K::kWebVitals};

// An XML page keeps only the external link and URL checks of the ten, and switching external links
// off removes just that one check. In the custom cases id 5 opens the content check, while ids 1,
// 3 and 4 together open only metadata. Disabling id 19 takes the URL check out of the full
// profile.
INSTANTIATE_TEST_SUITE_P(
    Profiles, SelectPageAnalyzers,
    ::testing::Values(
        SelectCase{"FullHtml", CategoryFilter(AuditProfile::kFull), {}, kAllTen},
        SelectCase{"FullXml",
                   CategoryFilter(AuditProfile::kFull),
                   {.is_xml = true},
                   {K::kExternalLink, K::kUrl}},
        SelectCase{"ExternalLinksDisabled",
                   CategoryFilter(AuditProfile::kFull),
                   {.disable_external_links = true},
                   {K::kContent, K::kUrl, K::kInternationalization, K::kAiReadiness, K::kMetadata,
                    K::kMobile, K::kPerformance, K::kSecurity, K::kWebVitals}},
        SelectCase{"XmlExternalLinksDisabled",
                   CategoryFilter(AuditProfile::kFull),
                   {.is_xml = true, .disable_external_links = true},
                   {K::kUrl}},
        SelectCase{"Quick", CategoryFilter(AuditProfile::kQuick), {}, {K::kContent, K::kMetadata}},
        SelectCase{"Critical", CategoryFilter(AuditProfile::kCritical), {}, {K::kMetadata}},
        SelectCase{"CustomFiveOnly", only({5}, AuditProfile::kCustom), {}, {K::kContent}},
        SelectCase{
            "CustomMetadataTrio", only({1, 3, 4}, AuditProfile::kCustom), {}, {K::kMetadata}},
        SelectCase{
            "CustomGatesNothing", only({0, 2, 8, 9, 11, 12, 15}, AuditProfile::kCustom), {}, {}},
        SelectCase{"DisabledWinsOverFull",
                   only({}, AuditProfile::kFull, {19}),
                   {},
                   {K::kContent, K::kExternalLink, K::kInternationalization, K::kAiReadiness,
                    K::kMetadata, K::kMobile, K::kPerformance, K::kSecurity, K::kWebVitals}}),
    [](const auto& info) { return info.param.name; });

struct ChecksCase {
  std::string name;
  CategoryFilter filter;
  AnalyzerSelection page;
  std::vector<AnalyzerKind> first;  // then those of select_page_analyzers()
};

class SelectPageChecks : public ::testing::TestWithParam<ChecksCase> {};

// The tail is computed with the same filter and page, so only the leading checks and the joining
// are tested here; what the tail holds is fixed by the SelectPageAnalyzers cases.
TEST_P(SelectPageChecks, GivesTheMarkupAndLinkChecksThenTheOthersInRunningOrder) {
  const ChecksCase& c = GetParam();
  std::vector<AnalyzerKind> expected = c.first;
  const std::vector<AnalyzerKind> after_links = select_page_analyzers(c.filter, c.page);
  expected.insert(expected.end(), after_links.begin(), after_links.end());
  EXPECT_EQ(known(select_page_checks(c.filter, c.page)), known(expected));
}

// An XML page loses CSS, accessibility and JavaScript, the last even with id 11 enabled, but keeps
// structured data and links when their ids allow them. Id 15 opens structured data, and id 9 alone
// is enough for links.
INSTANTIATE_TEST_SUITE_P(
    Gates, SelectPageChecks,
    ::testing::Values(
        ChecksCase{"FullHtml",
                   CategoryFilter(AuditProfile::kFull),
                   {},
                   {K::kCss, K::kStructuredData, K::kJavaScript, K::kAccessibility, K::kLinks}},
        ChecksCase{"FullXml",
                   CategoryFilter(AuditProfile::kFull),
                   {.is_xml = true},
                   {K::kStructuredData, K::kLinks}},
        // CSS and accessibility whatever the profile; quick has neither 11 nor 15.
        ChecksCase{"Quick",
                   CategoryFilter(AuditProfile::kQuick),
                   {},
                   {K::kCss, K::kAccessibility, K::kLinks}},
        ChecksCase{"CustomNone", only({}, AuditProfile::kCustom), {}, {K::kCss, K::kAccessibility}},
        ChecksCase{"CustomLinksByAnyOfTheirIds",
                   only({9}, AuditProfile::kCustom),
                   {},
                   {K::kCss, K::kAccessibility, K::kLinks}},
        ChecksCase{"CustomJavaScriptAndStructuredData",
                   only({11, 15}, AuditProfile::kCustom),
                   {},
                   {K::kCss, K::kStructuredData, K::kJavaScript, K::kAccessibility}},
        ChecksCase{"XmlJavaScriptAndStructuredData",
                   only({11, 15}, AuditProfile::kCustom),
                   {.is_xml = true},
                   {K::kStructuredData}},
        ChecksCase{"DisabledStructuredData",
                   only({}, AuditProfile::kFull, {15}),
                   {},
                   {K::kCss, K::kJavaScript, K::kAccessibility, K::kLinks}}),
    [](const auto& info) { return info.param.name; });

// Reports fixed issues, or gives up.
class FixedAnalyzer : public Analyzer {
 public:
  // The result is built from either a list of issues or an AnalyzerError, so one class plays both
  // outcomes.
  explicit FixedAnalyzer(AnalyzerResult result) : result_(std::move(result)) {}
  std::optional<AnalyzerError> check(const PageFacts&, const base::Url&, IssueSink& sink) override {
    return forward(result_, sink);
  }

 private:
  AnalyzerResult result_;
};

// Keeps the sections handed over, in order, by their kind.
struct KeptSections final : SectionSink {
  // Only the kind is recorded and the section's data is dropped, so tests can compare order and
  // number but not content.
  void put(CssAnalysis) override { kinds.push_back(K::kCss); }
  void put(StructuredDataAnalysis) override { kinds.push_back(K::kStructuredData); }
  void put(JavaScriptAnalysis) override { kinds.push_back(K::kJavaScript); }
  void put(AccessibilityResult) override { kinds.push_back(K::kAccessibility); }
  void put(std::vector<LinkInfo>, std::size_t) override { kinds.push_back(K::kLinks); }
  std::vector<AnalyzerKind> kinds;
};

// The key is always set, which lets the merge test dereference it without a check.
WarningOutput issue(std::string message, std::string key) {
  return WarningOutput{std::move(message), std::move(key), std::nullopt, kDefaultSeverity};
}

TEST(BuildPageAnalyzers, BuildsFreshObjectsAndSkipsKindsWithoutAnObject) {
  std::vector<AnalyzerKind> asked;
  AnalyzerFactory factory = [&](AnalyzerKind kind) -> std::unique_ptr<Analyzer> {
    asked.push_back(kind);
    // The kind is noted before this, so `asked` includes the mobile check although it gets no
    // object. The builder must leave it out of the list, not store a null.
    if (kind == K::kMobile) return nullptr;
    return std::make_unique<FixedAnalyzer>(std::vector<WarningOutput>{});
  };
  AnalyzerList list;
  // An object from an earlier build. The size checks below hold only if the builder empties the
  // list first.
  list.push_back(std::make_unique<FixedAnalyzer>(AnalyzerError{"left over"}));
  const std::vector<AnalyzerKind> html =
      select_page_analyzers(CategoryFilter(AuditProfile::kFull), {});
  ASSERT_EQ(known(html), kAllTen);
  build_page_analyzers(list, html, factory);
  // Compared before the second build, which adds the XML kinds to `asked`.
  EXPECT_EQ(asked, html);
  EXPECT_EQ(list.size(), html.size() - 1);  // no object for the mobile check
  const std::vector<AnalyzerKind> xml =
      select_page_analyzers(CategoryFilter(AuditProfile::kFull), {.is_xml = true});
  build_page_analyzers(list, xml, factory);
  EXPECT_EQ(list.size(), xml.size());
}

// "Same text" comes from the first and third analyzers and keeps first.key. The third also repeats
// "Only second" itself, and there too the earlier key, b, wins over c. The issue already on the
// page stays in front, and the analyzer that gives up in between does not stop the third.
TEST(RunAnalyzers, EarlierCheckKeepsAMessageAndFailuresAreSkipped) {
  AnalyzerList list;
  list.push_back(std::make_unique<FixedAnalyzer>(
      std::vector<WarningOutput>{issue("Same text", "first.key"), issue("Only first", "a")}));
  list.push_back(std::make_unique<FixedAnalyzer>(AnalyzerError{"gave up"}));
  list.push_back(std::make_unique<FixedAnalyzer>(std::vector<WarningOutput>{
      issue("Same text", "second.key"), issue("Only second", "b"), issue("Only second", "c")}));
  auto document = base::html::Document::parse("<p>x</p>");
  auto url = base::Url::parse("https://example.com/");
  ASSERT_TRUE(url);
  std::vector<WarningOutput> issues = {issue("Earlier on the page", "page.key")};
  IssueMerge merge(issues);
  KeptSections sections;
  run_analyzers(list, PageFacts(document), *url, merge, sections);
  std::vector<std::string> keys;
  for (const auto& held : issues) keys.push_back(*held.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"page.key", "first.key", "a", "b"}));
}

// Reports one issue and writes a CSS section, or gives up.
class SectionAnalyzer : public Analyzer {
 public:
  SectionAnalyzer(bool gives_up, std::string message) : gives_up_(gives_up), message_(message) {}
  std::optional<AnalyzerError> check(const PageFacts&, const base::Url&, IssueSink& sink) override {
    if (gives_up_) return AnalyzerError{"gave up"};
    sink.add(issue(message_, "css.key"));
    return std::nullopt;
  }
  // Puts a section even when the check gave up, so leaving it out is the job of run_analyzers().
  void hand_over(SectionSink& sections) override { sections.put(CssAnalysis{}); }

 private:
  bool gives_up_;
  std::string message_;
};

// Three analyzers, the middle one giving up, must leave two sections and two issues. Both issues
// have the key css.key and differ only in message, so this also shows that the merge compares
// messages and not keys.
TEST(RunAnalyzers, SectionsFollowTheirChecksAndAGivenUpCheckHandsOverNone) {
  AnalyzerList list;
  list.push_back(std::make_unique<SectionAnalyzer>(false, "first"));
  list.push_back(std::make_unique<SectionAnalyzer>(true, "none"));
  list.push_back(std::make_unique<SectionAnalyzer>(false, "second"));
  auto document = base::html::Document::parse("<p>x</p>");
  auto url = base::Url::parse("https://example.com/");
  ASSERT_TRUE(url);
  std::vector<WarningOutput> issues;
  IssueMerge merge(issues);
  KeptSections sections;
  run_analyzers(list, PageFacts(document), *url, merge, sections);
  EXPECT_EQ(sections.kinds, (std::vector<AnalyzerKind>{K::kCss, K::kCss}));
  EXPECT_EQ(issues.size(), 2u);
}

}  // namespace
}  // namespace tarvelin
