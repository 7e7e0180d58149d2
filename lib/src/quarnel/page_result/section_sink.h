// Where a page's checks hand over the sections of its result that they write, one section per
// check, as each check is done.
#pragma once

#include <cstddef>
#include <vector>

#include "quarnel/page_result/accessibility_result.h"
#include "quarnel/page_result/css_analysis.h"
#include "quarnel/page_result/javascript_analysis.h"
#include "quarnel/page_result/link_info.h"
#include "quarnel/page_result/structured_data_analysis.h"

namespace tarvelin {

// The page analysis fits each section to the room the page's stored result has left as it is
// handed over, so what one check's section takes bounds the sections and issues of the checks
// after it, exactly as the issues it reported do.
class SectionSink {
 public:
  virtual ~SectionSink() = default;

  virtual void put(CssAnalysis css) = 0;
  virtual void put(StructuredDataAnalysis structured_data) = 0;
  virtual void put(JavaScriptAnalysis javascript) = 0;
  virtual void put(AccessibilityResult accessibility) = 0;
  // The link records, and how many records past them the check did not build for want of
  // room in the page's stored result (they count as left out).
  virtual void put(std::vector<LinkInfo> links, std::size_t not_built) = 0;
};

}  // namespace tarvelin
