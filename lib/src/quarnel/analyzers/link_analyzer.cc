#include "quarnel/analyzers/link_analyzer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "base/html/selector.h"
#include "base/regex.h"
#include "base/unicode.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin {
namespace {
constexpr Category kLinkAnalyzerGates[] = {Category::kLinks, Category::kLinks2, Category::kLinks3};
constexpr IssueRule kLinkAnalyzerIssues[] = {
    {"link.url_too_long", Severity::kHigh},       {"link.unsafe_character", Severity::kHigh},
    {"link.invalid_url_format", Severity::kHigh}, {"link.tracking_parameter", Severity::kHigh},
    {"link.insecure_http", Severity::kHigh},      {"link.empty_fragment", Severity::kHigh},
    {"link.default_https_port", Severity::kHigh}, {"link.default_http_port", Severity::kHigh},
    {"link.empty_anchor", Severity::kHigh},       {"link.generic_anchor", Severity::kMedium},
    {"link.url_as_anchor", Severity::kHigh},      {"link.inconsistent_anchor", Severity::kLow},
};
}  // namespace

constexpr CheckTable kLinkAnalyzerTable = {"links", kLinkAnalyzerGates, kLinkAnalyzerIssues, {}};

namespace {

constexpr std::array<std::string_view, 10> kDocumentExtensions = {
    ".pdf", ".doc", ".docx", ".xls", ".xlsx", ".zip", ".rar", ".tar", ".gz", ".7z"};

constexpr std::array<std::string_view, 7> kTrackingParameters = {
    "utm_source", "utm_medium", "utm_campaign", "utm_term", "utm_content", "fbclid", "gclid"};

constexpr std::array<char, 10> kUnsafeUrlCharacters = {'<', '>', '"',  '\'', '{',
                                                       '}', '|', '\\', '^',  '`'};

constexpr std::array<std::string_view, 4> kGenericAnchorTexts = {"click here", "learn more",
                                                                 "read more", "more info"};

constexpr std::size_t kMaxUrlBytes = 2048;

const base::Regex& onclick_location_regex() {
  static const base::Regex& regex = base::Regex::builtin(R"((?ix)
    (?:window\.|document\.)?
    location
    (?:\.href)?
    \s*
    (?:
      = \s* ["'] ([^"']+) ["']                                       # assignment
    | \.(?:replace|assign) \s* \( \s* ["'] ([^"']+) ["'] \s* \)      # call
    ))");
  return regex;
}

bool contains(auto& table, auto value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowercase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  return lower;
}

// Whether the last path segment ends in a document's file extension, in any case.
bool is_document_file(const base::Url& url) {
  if (url.has_opaque_path()) return false;
  std::string_view path = url.pathname();
  if (path.empty()) return false;
  path.remove_prefix(1);  // the "/" before the first segment
  const std::string_view last = path.substr(path.rfind('/') + 1);
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos) return false;
  return contains(kDocumentExtensions, std::string_view(ascii_lowercase(last.substr(dot))));
}

// The port written in the link target itself. Parsing drops a default port, so this reads the
// authority as written: "scheme://[userinfo@]host[:port]".
std::optional<std::uint16_t> written_port(std::string_view target) {
  target = base::trim_white_space(target);
  auto scheme_end = target.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view authority = target.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  auto colon = authority.rfind(':');
  if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view digits = authority.substr(colon + 1);
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The record of the link `target` read as `reading`, whose resolved URL it takes, or, when the
// target does not resolve, the target as written; `parsed` is then the target parsed on its
// own, none when it is no URL. Internal means on the site of `base`, the page URL.
LinkInfo link_record(std::string_view target, std::string_view anchor_text,
                     const UrlReading& reading, const base::Url* base, const base::Url*& parsed) {
  LinkInfo link;
  link.anchor_text = std::string(anchor_text);
  parsed = reading.resolved();
  if (parsed) {
    link.url = std::string(parsed->href());
  } else {
    link.url = std::string(target);
    parsed = reading.absolute();
  }
  if (!parsed) return link;
  link.is_internal =
      base && site_domain(*parsed) == site_domain(*base) && parsed->scheme() == base->scheme();
  link.is_file = is_document_file(*parsed);
  return link;
}

void check_parsed_link_url(const LinkInfo& link, const base::Url* parsed, std::string_view target,
                           std::vector<WarningOutput>& issues) {
  const std::string& url = link.url;
  if (url.starts_with("mailto:") || url.starts_with("tel:")) return;
  if (url.size() > kMaxUrlBytes) issues.push_back(make_simple_warning("link.url_too_long"));
  // One pass over the usual URL, which holds none of them; the table's order for one that does.
  if (std::any_of(url.begin(), url.end(),
                  [](char c) { return contains(kUnsafeUrlCharacters, c); })) {
    for (char c : kUnsafeUrlCharacters) {
      if (url.find(c) != std::string::npos) {
        issues.push_back(make_warning("link.unsafe_character", {{"char", std::string(1, c)}}));
      }
    }
  }
  if (!parsed) {
    issues.push_back(make_simple_warning("link.invalid_url_format"));
    return;
  }
  auto pairs = parsed->query_pairs();
  for (std::string_view name : kTrackingParameters) {
    bool present = std::any_of(pairs.begin(), pairs.end(),
                               [&](const auto& pair) { return pair.first == name; });
    if (present) {
      issues.push_back(make_warning("link.tracking_parameter", {{"param", std::string(name)}}));
    }
  }
  if (parsed->scheme() == "http") issues.push_back(make_simple_warning("link.insecure_http"));
  if (link.is_internal && parsed->fragment() && parsed->fragment()->empty()) {
    issues.push_back(make_simple_warning("link.empty_fragment"));
  }
  std::optional<std::uint16_t> port = written_port(target);
  if (port == 443 && parsed->scheme() == "https") {
    issues.push_back(make_simple_warning("link.default_https_port"));
  } else if (port == 80 && parsed->scheme() == "http") {
    issues.push_back(make_simple_warning("link.default_http_port"));
  }
}

// `links` has room for the link: its records stay in place for the anchor map.
void add_link(LinkAnalyzer& analyzer, const UrlReading& reading, const base::Url* base,
              std::string_view target, std::string_view anchor, std::vector<LinkInfo>& links,
              std::vector<WarningOutput>& found, IssueSink& sink) {
  const base::Url* parsed = nullptr;
  const LinkInfo& link = links.emplace_back(link_record(target, anchor, reading, base, parsed));
  found.clear();
  check_parsed_link_url(link, parsed, target, found);
  check_anchor_text(analyzer, link, found);
  for (WarningOutput& issue : found) sink.add(std::move(issue));
}

std::optional<base::Url> parsed_base(const LinkAnalyzer& analyzer) {
  return analyzer.base_url ? base::Url::parse(*analyzer.base_url) : std::nullopt;
}

}  // namespace

void LinkAnalyzer::hand_over(SectionSink& sections) {
  sections.put(std::move(links));
  links.clear();
}

std::optional<AnalyzerError> LinkAnalyzer::check(const PageFacts& facts, const base::Url& page_url,
                                                 IssueSink& sink) {
  static const base::html::Selector& handlers = base::html::Selector::builtin("*[onclick]");
  if (!base_url) base_url = std::string(page_url.href());
  anchor_map.clear();
  const PageLinks& page_links = facts.links(page_url);
  const std::optional<base::Url> base = parsed_base(*this);
  const base::Url* base_or_null = base ? &*base : nullptr;
  std::vector<WarningOutput> found;  // one link's issues

  // The anchors' links come first, then those of click handlers. All are found before the
  // first record is made, so that the list is sized once and its records never move.
  std::vector<const LinkReference*> linking_anchors;
  for (const LinkReference& reference : page_links.references()) {
    if (reference.kind() != ReferenceKind::kAnchor) continue;
    std::string_view href = reference.written();
    std::string_view trimmed = base::trim_white_space(href);
    if (trimmed.empty() || href.starts_with('#') || trimmed.starts_with("javascript:")) continue;
    linking_anchors.push_back(&reference);
  }
  struct HandlerTarget {
    std::string_view target;
    base::html::Element element;
  };
  std::vector<HandlerTarget> handler_targets;
  for (const auto& element : facts.select(handlers)) {
    std::string_view handler = element.attr("onclick").value_or("");
    for (const auto& captures : onclick_location_regex().captures_all(handler)) {
      auto group = captures.group(1);
      if (!group) group = captures.group(2);
      if (!group) continue;
      std::string_view target = group->text;
      if (base::trim_white_space(target).empty() || target.starts_with('#')) continue;
      handler_targets.push_back({target, element});
    }
  }

  std::vector<LinkInfo> found_links;
  found_links.reserve(linking_anchors.size() + handler_targets.size());
  for (const LinkReference* anchor : linking_anchors) {
    add_link(*this, anchor->written_url(), base_or_null, anchor->written(),
             anchor->element().text(), found_links, found, sink);
  }
  for (const HandlerTarget& handler : handler_targets) {
    const UrlReading reading(handler.target, page_links.document_base());
    add_link(*this, reading, base_or_null, handler.target, handler.element.text(), found_links,
             found, sink);
  }

  anchor_map.clear();
  links = std::move(found_links);
  return std::nullopt;
}

AnalyzerResult LinkAnalyzer::analyze(const base::html::Document& document,
                                     const base::Url& page_url) {
  return analyze_links(*this, PageFacts(document), page_url);
}

std::vector<WarningOutput> analyze_links(LinkAnalyzer& analyzer, const PageFacts& facts,
                                         const base::Url& page_url) {
  std::vector<WarningOutput> issues;
  IssueList sink(issues);
  analyzer.check(facts, page_url, sink);
  return issues;
}

void check_anchor_text(LinkAnalyzer& analyzer, const LinkInfo& link,
                       std::vector<WarningOutput>& issues) {
  if (!analyzer.check_anchors) return;
  std::string_view trimmed = base::trim_white_space(link.anchor_text);
  if (trimmed.empty()) {
    issues.push_back(make_simple_warning("link.empty_anchor"));
  } else if (contains(kGenericAnchorTexts, std::string_view(ascii_lowercase(trimmed)))) {
    issues.push_back(make_simple_warning("link.generic_anchor"));
  }
  if (link.anchor_text.starts_with("http") || link.anchor_text.starts_with("www.")) {
    issues.push_back(make_simple_warning("link.url_as_anchor"));
  }
  // Two or more distinct texts for the target: some text differs from the first one.
  const bool mixed = analyzer.anchor_map.mixed_after(link);
  bool already = std::any_of(issues.begin(), issues.end(), [](const WarningOutput& issue) {
    return issue.key == "link.inconsistent_anchor";
  });
  if (mixed && !already) {
    issues.push_back(make_simple_warning("link.inconsistent_anchor"));
  }
}

}  // namespace tarvelin
