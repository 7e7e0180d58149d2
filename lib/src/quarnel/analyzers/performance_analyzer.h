// The performance checks of a page (category 10): loading hints for each script, stylesheet,
// image and font preload, the render-blocking resources of the head, preload and preconnect
// hints, cache busting, and compression and image formats. Markup only: no header, size or
// timing reaches them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/html/element.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// The performance check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kPerformanceAnalyzerTable;

// One resource the page references, as its step reads it.
struct ResourceInfo {
  std::string url;   // the src, else the href, else empty; cleaned of backslashes and quotes
  std::string kind;  // "js", "css", "img" or "font"
  bool is_critical = false;  // the url names a heavy front-end library
  bool is_async = false;
  bool is_defer = false;
  std::string loading;  // the loading attribute as written, else "eager"

  friend bool operator==(const ResourceInfo&, const ResourceInfo&) = default;
};

// Lives for one page. Every issue key begins with "perf.".
class PerformanceAnalyzer final : public Analyzer {
 public:
  bool check_critical_path = true;   // too many render-blocking resources in the head
  bool check_resource_hints = true;  // missing preload and preconnect hints
  bool check_caching = true;         // cache busting in resource names
  bool check_compression = true;     // font and image formats

  // Never gives up on a page; the page URL is not read. Each issue is handed to `sink` as it is
  // found. Of the resources, only what the later steps report is kept until they run.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                     IssueSink& sink) override;
};

// The record of an element of `kind`.
ResourceInfo performance_resource(const base::html::Element& element, std::string_view kind);

}  // namespace tarvelin
