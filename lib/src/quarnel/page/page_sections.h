// Where the sections the checks of a page hand over end up: the page analyzer's result.
#pragma once

#include "quarnel/page/page_analyzer.h"
#include "quarnel/page_result/section_sink.h"

namespace tarvelin {

// Fits each section to the room the page's stored result has left (the analyzer's
// OutputBudget) as it comes, and keeps it in the analyzer in place of what a run before left.
// The analyzer must outlive the sink.
class PageSections final : public SectionSink {
 public:
  explicit PageSections(PageAnalyzer& analyzer) noexcept : analyzer_(analyzer) {}

  void put(CssAnalysis css) override;
  void put(StructuredDataAnalysis structured_data) override;
  void put(JavaScriptAnalysis javascript) override;
  void put(AccessibilityResult accessibility) override;
  void put(std::vector<LinkInfo> links, std::size_t not_built) override;

 private:
  PageAnalyzer& analyzer_;
};

}  // namespace tarvelin
