// The URL checks of a page's links: scheme, path structure and characters, query parameters,
// fragment and lengths of every absolute link, then pagination and category-depth patterns.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// The URL check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kUrlAnalyzerTable;

// What the structure checks found in one link.
struct UrlLinkAnalysis {
  std::string href;    // the attribute text as found, before cleaning
  std::string scheme;  // lower case, without the colon
  std::string host;    // the serialised host; empty when the URL has none
  std::string path;    // the serialised path; for an opaque path the text after the colon
  std::optional<std::string> fragment;              // without the "#"
  std::map<std::string, std::string> query_params;  // decoded; a later pair wins
  std::vector<WarningOutput> issues;                // in the order the checks raise them
};

// Lives for one page. Every issue key begins with "url.".
class UrlAnalyzer final : public Analyzer {
 public:
  std::optional<std::string> page_url;  // the page URL, set by the first run
  std::uint64_t max_segments = 4;
  bool check_uppercase = true;
  bool check_fragment = true;
  bool detect_patterns = true;  // the pagination and category-depth pass

  // Never gives an error.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& url,
                                     IssueSink& sink) override;

  // The structure issues of every absolute link in document order, then the pattern issues.
  // Relative and unparsable links are skipped silently.
  std::vector<WarningOutput> analyze_url(const PageFacts& facts, const base::Url& url);

  // The record of one href; absent when its cleaned text is not an absolute URL.
  std::optional<UrlLinkAnalysis> check_url_structure(std::string_view href) const;

 private:
  std::optional<std::string> page_host() const;
  UrlLinkAnalysis check_link(const base::Url& link, std::string_view href,
                             const std::optional<std::string>& page_host) const;
};

}  // namespace tarvelin
