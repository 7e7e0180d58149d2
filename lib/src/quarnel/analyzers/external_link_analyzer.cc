#include "quarnel/analyzers/external_link_analyzer.h"

#include <utility>

#include "quarnel/providers/analyzer_settings.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin {
namespace {
constexpr Category kExternalLinkAnalyzerGates[] = {Category::kExternalLinks};
constexpr IssueRule kExternalLinkAnalyzerIssues[] = {
    {"external_link.access_failed", Severity::kMedium},
    {"external_link.error_status", Severity::kMedium},
};
}  // namespace

constexpr CheckTable kExternalLinkAnalyzerTable = {
    "external links", kExternalLinkAnalyzerGates, kExternalLinkAnalyzerIssues, {}};

namespace {

// Other schemes (mailto:, tel:, javascript:, ...) are never fetched, so they are never
// reported as unreachable either.
bool is_requestable(const base::Url& target) {
  return target.scheme() == "http" || target.scheme() == "https";
}

std::optional<base::Url> parsed_base(const ExternalLinkAnalyzer& analyzer) {
  return analyzer.base_url ? base::Url::parse(*analyzer.base_url) : std::nullopt;
}

// external_link_target with the bases already parsed, so a page's links share one parse: the
// reference resolves against `reference_base` (the page's <base href> or the page URL) and is
// external when it leaves the site of `base`.
std::optional<std::string> target_if_external(const std::optional<base::Url>& base,
                                              const base::Url& reference_base,
                                              std::string_view href) {
  std::string cleaned = clean_attribute_value(href);
  if (!base) return cleaned;
  const auto target = reference_base.join(cleaned);
  if (!target) return cleaned;
  if (site_domain(*target) == site_domain(*base)) return std::nullopt;
  return std::string(target->href());
}

}  // namespace

ExternalLinkAnalyzer::ExternalLinkAnalyzer(std::string page_url) : base_url(std::move(page_url)) {}

ExternalLinkAnalyzer::ExternalLinkAnalyzer(std::string page_url, const AnalyzerSettings& settings)
    : ExternalLinkAnalyzer(std::move(page_url)) {
  requests.user_agent = settings.user_agent;
  requests.network_guard = settings.network_guard;
}

std::optional<AnalyzerError> ExternalLinkAnalyzer::check(const PageFacts& facts,
                                                         const base::Url& page_url,
                                                         IssueSink& sink) {
  return forward(analyze_external_links(*this, facts, page_url), sink);
}

std::vector<WarningOutput> analyze_external_links(ExternalLinkAnalyzer& analyzer,
                                                  const PageFacts& facts,
                                                  const base::Url& page_url) {
  if (!analyzer.base_url) analyzer.base_url = std::string(page_url.href());

  const auto base = parsed_base(analyzer);
  const PageLinks& links = facts.links(page_url);
  UrlReading reading;
  std::vector<std::string> targets;
  for (const LinkReference& reference : links.references()) {
    if (reference.kind() != ReferenceKind::kAnchor) continue;
    const UrlReading& url = links.url(reference, reading);
    // As target_if_external reads the href: without a base, or when it does not resolve
    // against the document's, the cleaned text stands for itself.
    const base::Url* resolved = base ? url.resolved() : nullptr;
    if (resolved && site_domain(*resolved) == site_domain(*base)) continue;
    const base::Url* target = resolved ? resolved : url.absolute();
    if (target == nullptr || !is_requestable(*target)) continue;
    targets.emplace_back(resolved ? resolved->href() : reference.cleaned());
    if (targets.size() == kMaxExternalLinksPerPage) break;
  }
  if (targets.empty()) return {};
  return check_external_links(analyzer.requests, targets);
}

std::optional<std::string> external_link_target(const ExternalLinkAnalyzer& analyzer,
                                                const base::html::Element& element) {
  const auto href = element.attr("href");
  if (!href) return std::nullopt;
  const auto base = parsed_base(analyzer);
  if (!base) return clean_attribute_value(*href);
  return target_if_external(base, *base, *href);
}

}  // namespace tarvelin
