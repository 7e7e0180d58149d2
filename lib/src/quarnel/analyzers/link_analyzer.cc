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
#include "quarnel/page_result/entry_room.h"
#include "quarnel/page_result/output_budget.h"
#include "quarnel/page_result/stored_size.h"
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

// What the checks of one link read: its URL, resolved as the record holds it (or the target as
// written when it does not resolve), that URL parsed (none when the text is no URL), and
// whether the link is internal. Internal means on the site of `base`, the page URL.
struct LinkTarget {
  std::string_view url;
  const base::Url* parsed = nullptr;
  bool is_internal = false;
};

LinkTarget link_target(std::string_view target, const UrlReading& reading, const base::Url* base) {
  LinkTarget link;
  link.parsed = reading.resolved();
  if (link.parsed) {
    link.url = link.parsed->href();
  } else {
    link.url = target;
    link.parsed = reading.absolute();
  }
  link.is_internal = link.parsed && base && site_domain(*link.parsed) == site_domain(*base) &&
                     link.parsed->scheme() == base->scheme();
  return link;
}

void check_parsed_link_url(const LinkTarget& link, std::string_view target,
                           std::vector<WarningOutput>& issues) {
  const std::string_view url = link.url;
  if (url.starts_with("mailto:") || url.starts_with("tel:")) return;
  if (url.size() > kMaxUrlBytes) issues.push_back(make_simple_warning("link.url_too_long"));
  // One pass over the usual URL, which holds none of them; the table's order for one that does.
  if (std::any_of(url.begin(), url.end(),
                  [](char c) { return contains(kUnsafeUrlCharacters, c); })) {
    for (char c : kUnsafeUrlCharacters) {
      if (url.find(c) != std::string_view::npos) {
        issues.push_back(make_warning("link.unsafe_character", {{"char", std::string(1, c)}}));
      }
    }
  }
  const base::Url* parsed = link.parsed;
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

// The anchor checks of link `number` to `url`: `target_of` and `anchor_of` read an earlier
// link's target and anchor text again, for the anchor map.
template <typename TargetOf, typename AnchorOf>
void check_anchor_text(LinkAnalyzer& analyzer, std::uint32_t number, std::string_view url,
                       std::string_view anchor_text, std::vector<WarningOutput>& issues,
                       TargetOf&& target_of, AnchorOf&& anchor_of) {
  if (!analyzer.check_anchors) return;
  std::string_view trimmed = base::trim_white_space(anchor_text);
  if (trimmed.empty()) {
    issues.push_back(make_simple_warning("link.empty_anchor"));
  } else if (contains(kGenericAnchorTexts, std::string_view(ascii_lowercase(trimmed)))) {
    issues.push_back(make_simple_warning("link.generic_anchor"));
  }
  if (anchor_text.starts_with("http") || anchor_text.starts_with("www.")) {
    issues.push_back(make_simple_warning("link.url_as_anchor"));
  }
  // Two or more distinct texts for the target: some text differs from the first one.
  const bool mixed =
      analyzer.anchor_map.mixed_after(number, url, anchor_text, target_of, anchor_of);
  bool already = std::any_of(issues.begin(), issues.end(), [](const WarningOutput& issue) {
    return issue.key == "link.inconsistent_anchor";
  });
  if (mixed && !already) {
    issues.push_back(make_simple_warning("link.inconsistent_anchor"));
  }
}

// The links of one run, numbered in the order they are checked: the anchors' first, by their
// places among the page's references, then those of click handlers. A link's target and anchor
// text can be read again by its number, for the anchor map, which keeps neither.
class RunLinks {
 public:
  struct HandlerTarget {
    std::string_view target;
    base::html::Element element;
  };

  RunLinks(const PageLinks& page_links, std::vector<HandlerTarget> handlers)
      : page_links_(page_links),
        references_(page_links.references()),
        handlers_(std::move(handlers)) {}

  // The numbers run from 0 to size(); those of references that are no link are skipped.
  std::size_t size() const noexcept { return references_.size() + handlers_.size(); }
  bool is_link(std::size_t number) const {
    return number >= references_.size() || is_anchor_link(references_[number]);
  }
  // The text link `number` links to, as written.
  std::string_view written(std::size_t number) const {
    return number < references_.size() ? references_[number].written()
                                       : handlers_[number - references_.size()].target;
  }
  base::html::Element element(std::size_t number) const {
    return number < references_.size() ? references_[number].element()
                                       : handlers_[number - references_.size()].element;
  }
  // The link's target read as a URL, into `reading`.
  const UrlReading& read(std::size_t number, UrlReading& reading) const {
    if (number < references_.size()) {
      return page_links_.written_url(references_[number], reading);
    }
    reading =
        UrlReading(handlers_[number - references_.size()].target, page_links_.document_base());
    return reading;
  }

 private:
  // An <a href> links unless its href is blank, a fragment or a script.
  static bool is_anchor_link(const LinkReference& reference) {
    if (reference.kind() != ReferenceKind::kAnchor) return false;
    std::string_view href = reference.written();
    std::string_view trimmed = base::trim_white_space(href);
    return !trimmed.empty() && !href.starts_with('#') && !trimmed.starts_with("javascript:");
  }

  const PageLinks& page_links_;
  const std::vector<LinkReference>& references_;
  std::vector<HandlerTarget> handlers_;
};

// The links of <a href> elements, then of location assignments in onclick handlers.
RunLinks find_links(const PageFacts& facts, const PageLinks& page_links) {
  static const base::html::Selector& handlers = base::html::Selector::builtin("*[onclick]");
  std::vector<RunLinks::HandlerTarget> handler_targets;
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
  return RunLinks(page_links, std::move(handler_targets));
}

// The link records of a run, built within the room the page's stored result has for them:
// past the first that does not fit, records are counted, not built. A record's strings take no
// more than six bytes a byte when stored (an escape each): while those bounds fit the room, the
// records are kept without their exact sizes, which are taken only once the room may run short.
class RecordsInRoom {
 public:
  explicit RecordsInRoom(std::uint64_t room) : room_(room), left_(room) {}

  bool open() const noexcept { return room_.open(); }
  void skip() noexcept { room_.skip(); }
  void add(LinkInfo record) {
    static const std::uint64_t empty_size = stored_size(LinkInfo{});
    const std::uint64_t bound =
        empty_size + 6 * (std::uint64_t{record.url.size()} + record.anchor_text.size());
    if (bound > left_ - unsettled_) {
      settle();
      const std::uint64_t size = stored_size(record);
      if (!room_.take(size)) return;
      left_ -= size;
      ++settled_;
    } else {
      unsettled_ += bound;
    }
    records_.push_back(std::move(record));
  }
  std::vector<LinkInfo> take_records() noexcept { return std::move(records_); }
  std::size_t not_built() const noexcept { return room_.not_built(); }

 private:
  // Takes the exact sizes of the records kept on their bounds, which fit as their bounds did.
  void settle() {
    for (; settled_ < records_.size(); ++settled_) {
      const std::uint64_t size = stored_size(records_[settled_]);
      room_.take(size);
      left_ -= size;
    }
    unsettled_ = 0;
  }

  EntryRoom room_;
  std::vector<LinkInfo> records_;
  std::uint64_t left_;           // the room less the exact sizes taken
  std::uint64_t unsettled_ = 0;  // the bounds of the records kept since
  std::size_t settled_ = 0;      // the records before it have their exact sizes taken
};

std::optional<base::Url> parsed_base(const LinkAnalyzer& analyzer) {
  return analyzer.base_url ? base::Url::parse(*analyzer.base_url) : std::nullopt;
}

}  // namespace

void LinkAnalyzer::hand_over(SectionSink& sections) {
  sections.put(std::move(links), std::exchange(links_not_built, 0));
  links.clear();
}

std::optional<AnalyzerError> LinkAnalyzer::check(const PageFacts& facts, const base::Url& page_url,
                                                 IssueSink& sink) {
  if (!base_url) base_url = std::string(page_url.href());
  anchor_map.clear();
  const std::optional<base::Url> base = parsed_base(*this);
  const base::Url* base_or_null = base ? &*base : nullptr;
  const RunLinks run = find_links(facts, facts.links(page_url));

  // Every link is checked; its record is built only while the records fit their room.
  RecordsInRoom records(facts.room(OutputSection::kLinkRecords));
  UrlReading reading;
  UrlReading earlier;  // an earlier link's, read again for the anchor map
  const auto target_of = [&](std::uint32_t number) {
    return link_target(run.written(number), run.read(number, earlier), base_or_null).url;
  };
  const auto anchor_of = [&](std::uint32_t number) { return run.element(number).text(); };
  std::vector<WarningOutput> found;  // one link's issues
  for (std::uint32_t number = 0; number < run.size(); ++number) {
    if (!run.is_link(number)) continue;
    const std::string_view written = run.written(number);
    const LinkTarget link = link_target(written, run.read(number, reading), base_or_null);
    std::string anchor_text = run.element(number).text();
    found.clear();
    check_parsed_link_url(link, written, found);
    check_anchor_text(*this, number, link.url, anchor_text, found, target_of, anchor_of);
    for (WarningOutput& issue : found) sink.add(std::move(issue));

    if (!records.open()) {
      records.skip();
      continue;
    }
    records.add({std::string(link.url), std::move(anchor_text), link.is_internal,
                 link.parsed && is_document_file(*link.parsed)});
  }

  anchor_map.clear();
  links = records.take_records();
  links_not_built = records.not_built();
  return std::nullopt;
}

}  // namespace tarvelin
