// The security checks of a page: inline scripts without a nonce, forms (CSRF token, sensitive
// fields, submission over plain HTTP), script and stylesheet references (plain HTTP,
// subresource integrity on known CDNs, integrity without crossorigin) and mixed content on
// HTTPS pages. Markup only: no response header or resource byte reaches them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// The security check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kSecurityAnalyzerTable;

// One script or stylesheet reference under check.
struct SriResource {
  std::string url;  // src or href, backslashes removed and enclosing double quotes trimmed
  std::vector<WarningOutput> issues;
  std::optional<std::string> integrity;    // as written, present even when empty
  std::optional<std::string> crossorigin;  // as written, present even when empty
};

// Lives for one page. Every issue key begins with "security.".
class SecurityAnalyzer final : public Analyzer {
 public:
  // The page URL of the last run; absent until the first.
  std::optional<base::Url> page_url;

  // Never gives an error.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& url,
                                     IssueSink& sink) override;

  // The issues of inline scripts, then forms, then script and stylesheet references, then
  // mixed content.
  std::vector<WarningOutput> analyze_security(const PageFacts& facts, const base::Url& url);

  // Appends the reference's issues to its own list: plain HTTP, a known CDN without integrity,
  // then integrity without crossorigin on another origin than the page.
  void check_resource_integrity(SriResource& resource) const;
};

}  // namespace tarvelin
