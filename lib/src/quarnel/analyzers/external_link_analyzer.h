// The external-link check of a page: the first ten http(s) links that leave the page's domain
// are requested, and every target that answers with an error status or cannot be reached
// becomes an issue.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/html/element.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/analyzers/external_link_analyzer_requests.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin {

// The external links check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kExternalLinkAnalyzerTable;

struct AnalyzerSettings;

// The most targets one page requests, so the check's wait stays bounded (two requests and
// their time-outs each).
inline constexpr std::size_t kMaxExternalLinksPerPage = 10;

// Built fresh for each page and run once on it.
struct ExternalLinkAnalyzer final : Analyzer {
  // The user agent "Tarvelin/1.0", the guard off.
  explicit ExternalLinkAnalyzer(std::string page_url);
  // As the registry builds it: the crawl's user agent and network guard switch.
  ExternalLinkAnalyzer(std::string page_url, const AnalyzerSettings& settings);

  // Never gives an error.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                     IssueSink& sink) override;

  ExternalLinkRequests requests;
  // Link targets resolve against it; set from the page URL by check() when absent.
  std::optional<std::string> base_url;
};

// The issues of the page's first ten external http(s) targets, in document order; a target
// linked twice is requested twice. A page without such links makes no request.
std::vector<WarningOutput> analyze_external_links(ExternalLinkAnalyzer& analyzer,
                                                  const PageFacts& facts,
                                                  const base::Url& page_url);

// The element's href (backslashes removed, double quotes trimmed) resolved against
// `base_url`, fragment kept, when the link is external: no usable base, a target that is no
// absolute URL, or a domain other than the base's ("www." and schemes ignored; an IP address
// or a missing host counts as the empty domain). Nothing for an internal link.
std::optional<std::string> external_link_target(const ExternalLinkAnalyzer& analyzer,
                                                const base::html::Element& element);

}  // namespace tarvelin
