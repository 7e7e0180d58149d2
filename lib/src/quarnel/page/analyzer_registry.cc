#include "quarnel/page/analyzer_registry.h"

namespace tarvelin {

std::vector<AnalyzerKind> select_page_analyzers(const CategoryFilter& filter,
                                                AnalyzerSelection page) {
  std::vector<AnalyzerKind> kinds;
  if (!page.is_xml &&
      filter.any_enabled({Category::kContent3, Category::kContent2, Category::kContent})) {
    kinds.push_back(AnalyzerKind::kContent);
  }
  if (!page.disable_external_links && filter.is_enabled(Category::kExternalLinks)) {
    kinds.push_back(AnalyzerKind::kExternalLink);
  }
  if (filter.is_enabled(Category::kUrl)) kinds.push_back(AnalyzerKind::kUrl);
  if (page.is_xml) return kinds;
  if (filter.is_enabled(Category::kInternationalization)) {
    kinds.push_back(AnalyzerKind::kInternationalization);
  }
  if (filter.is_enabled(Category::kAiReadiness)) kinds.push_back(AnalyzerKind::kAiReadiness);
  if (filter.any_enabled({Category::kMetadata2, Category::kMetadata3, Category::kMetadata})) {
    kinds.push_back(AnalyzerKind::kMetadata);
  }
  if (filter.is_enabled(Category::kMobile)) kinds.push_back(AnalyzerKind::kMobile);
  if (filter.is_enabled(Category::kPerformance)) kinds.push_back(AnalyzerKind::kPerformance);
  if (filter.is_enabled(Category::kSecurity)) kinds.push_back(AnalyzerKind::kSecurity);
  if (filter.is_enabled(Category::kWebVitals)) kinds.push_back(AnalyzerKind::kWebVitals);
  return kinds;
}

void build_page_analyzers(AnalyzerList& analyzers, const CategoryFilter& filter,
                          AnalyzerSelection page, const AnalyzerFactory& factory) {
  analyzers.clear();
  for (AnalyzerKind kind : select_page_analyzers(filter, page)) {
    if (auto analyzer = factory(kind)) analyzers.push_back(std::move(analyzer));
  }
}

}  // namespace tarvelin
