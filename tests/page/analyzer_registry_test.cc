#include "quarnel/page/analyzer_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/page/page_analyzer_issues.h"

namespace tarvelin {
namespace {

using K = AnalyzerKind;

CategoryFilter only(std::initializer_list<AnalyzerCategory> ids, AuditProfile profile,
                    std::initializer_list<AnalyzerCategory> disabled = {}) {
  CategoryFilter::CategorySet enabled_set;
  CategoryFilter::CategorySet disabled_set;
  for (auto id : ids) enabled_set.set(id);
  for (auto id : disabled) disabled_set.set(id);
  return CategoryFilter(profile, enabled_set, disabled_set);
}

struct SelectCase {
  std::string name;
  CategoryFilter filter;
  AnalyzerSelection page;
  std::vector<AnalyzerKind> kinds;
};

class SelectPageAnalyzers : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectPageAnalyzers, GivesTheEnabledChecksInRunningOrder) {
  EXPECT_EQ(select_page_analyzers(GetParam().filter, GetParam().page), GetParam().kinds);
}

const std::vector<AnalyzerKind> kAllTen = {
    K::kContent,     K::kExternalLink, K::kUrl,    K::kInternationalization,
    K::kAiReadiness, K::kMetadata,     K::kMobile, K::kPerformance,
    K::kSecurity,    K::kWebVitals};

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

// Reports fixed issues, or gives up.
class FixedAnalyzer : public Analyzer {
 public:
  explicit FixedAnalyzer(AnalyzerResult result) : result_(std::move(result)) {}
  AnalyzerResult analyze(const base::html::Document&, const base::Url&) override { return result_; }

 private:
  AnalyzerResult result_;
};

WarningOutput issue(std::string message, std::string key) {
  return WarningOutput{std::move(message), std::move(key), std::nullopt, kDefaultSeverity};
}

TEST(BuildPageAnalyzers, BuildsFreshObjectsAndSkipsKindsWithoutAnObject) {
  std::vector<AnalyzerKind> asked;
  AnalyzerFactory factory = [&](AnalyzerKind kind) -> std::unique_ptr<Analyzer> {
    asked.push_back(kind);
    if (kind == K::kMobile) return nullptr;
    return std::make_unique<FixedAnalyzer>(std::vector<WarningOutput>{});
  };
  AnalyzerList list;
  list.push_back(std::make_unique<FixedAnalyzer>(AnalyzerError{"left over"}));
  build_page_analyzers(list, CategoryFilter(AuditProfile::kFull), {}, factory);
  EXPECT_EQ(asked, kAllTen);
  EXPECT_EQ(list.size(), 9u);
  build_page_analyzers(list, CategoryFilter(AuditProfile::kFull), {.is_xml = true}, factory);
  EXPECT_EQ(list.size(), 2u);
}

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
  run_analyzers(list, PageFacts(document), *url, merge);
  std::vector<std::string> keys;
  for (const auto& held : issues) keys.push_back(*held.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"page.key", "first.key", "a", "b"}));
}

}  // namespace
}  // namespace tarvelin
