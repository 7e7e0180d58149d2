#include "quarnel/page/analyzer_registry.h"

#include <initializer_list>

namespace tarvelin {
namespace {

bool any_enabled(const CategoryFilter& filter, std::initializer_list<AnalyzerCategory> ids) {
  for (AnalyzerCategory id : ids) {
    if (filter.is_enabled(id)) return true;
  }
  return false;
}

}  // namespace

std::vector<AnalyzerKind> select_page_analyzers(const CategoryFilter& filter,
                                                AnalyzerSelection page) {
  std::vector<AnalyzerKind> kinds;
  if (!page.is_xml && any_enabled(filter, {7, 6, 5})) kinds.push_back(AnalyzerKind::kContent);
  if (!page.disable_external_links && filter.is_enabled(18)) {
    kinds.push_back(AnalyzerKind::kExternalLink);
  }
  if (filter.is_enabled(19)) kinds.push_back(AnalyzerKind::kUrl);
  if (page.is_xml) return kinds;
  if (filter.is_enabled(16)) kinds.push_back(AnalyzerKind::kInternationalization);
  if (filter.is_enabled(20)) kinds.push_back(AnalyzerKind::kAiReadiness);
  if (any_enabled(filter, {3, 4, 1})) kinds.push_back(AnalyzerKind::kMetadata);
  if (filter.is_enabled(13)) kinds.push_back(AnalyzerKind::kMobile);
  if (filter.is_enabled(10)) kinds.push_back(AnalyzerKind::kPerformance);
  if (filter.is_enabled(14)) kinds.push_back(AnalyzerKind::kSecurity);
  if (filter.is_enabled(17)) kinds.push_back(AnalyzerKind::kWebVitals);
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
