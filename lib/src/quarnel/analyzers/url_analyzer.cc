/*
 * Checks the written text and the parsed parts of a page's absolute anchor links and turns each
 * finding into a warning. analyze_url walks the page's references, sends each such link through
 * check_link, and keeps the pattern findings in a second list that it appends at the end.
 * check_link first fills a record with the parsed parts and then runs the checks on it, so the
 * order of the checks is the order of the issues. page_url is the shared state: page_host reads
 * the host from it, and the upper-case and trailing-slash checks apply only to links on that host.
 */
#include "quarnel/analyzers/url_analyzer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "base/utf8.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin {
namespace {
constexpr Category kUrlAnalyzerGates[] = {Category::kUrl};
// Each key raised by the checks below has its row here, so a new check needs a row with its
// severity too.
constexpr IssueRule kUrlAnalyzerIssues[] = {
    {"url.too_many_params", Severity::kMedium},
    {"url.param_value_too_long", Severity::kMedium},
    {"url.tracking_param", Severity::kMedium},
    {"url.pagination_missing_first", Severity::kMedium},
    {"url.category_too_deep", Severity::kMedium},
    {"url.insecure_http", Severity::kMedium},
    {"url.too_many_segments", Severity::kMedium},
    {"url.segment_too_long", Severity::kMedium},
    {"url.unsafe_character", Severity::kMedium},
    {"url.contains_uppercase", Severity::kMedium},
    {"url.trailing_slash", Severity::kMedium},
    {"url.contains_index", Severity::kMedium},
    {"url.fragment_too_long", Severity::kMedium},
    {"url.fragment_unsafe_char", Severity::kMedium},
    {"url.total_length_exceeded", Severity::kMedium},
    {"url.path_length_exceeded", Severity::kMedium},
    {"url.query_length_exceeded", Severity::kMedium},
};
}  // namespace

// A namespace-scope constexpr would be local to this file; the extern declaration in the header is
// what gives the table external linkage, so that include must stay.
constexpr CheckTable kUrlAnalyzerTable = {"URL", kUrlAnalyzerGates, kUrlAnalyzerIssues, {}};

namespace {

// Byte lengths above which a part of a link is reported.
constexpr std::size_t kTotalLengthLimit = 2048;
constexpr std::size_t kPathLengthLimit = 1024;
constexpr std::size_t kQueryLengthLimit = 1024;
constexpr std::size_t kFragmentLengthLimit = 256;
constexpr std::size_t kSegmentLengthLimit = 100;

// Compared with >, so five parameters pass and six are reported; a value of 100 bytes passes and
// one of 101 does not.
constexpr std::size_t kMaxQueryParams = 5;
constexpr std::size_t kMaxParamValueBytes = 100;
constexpr std::size_t kParamValuePreviewBytes = 40;
// A category path with this many slashes or more is too deep.
constexpr std::size_t kCategoryDepthSlashes = 4;

// Names are matched whole and case-sensitively. The array size must equal the number of entries: a
// spare slot would be an empty view and would match a parameter with an empty name.
constexpr std::array<std::string_view, 11> kTrackingParameters = {
    "utm_source", "utm_medium", "utm_campaign", "utm_term", "utm_content", "fbclid",
    "gclid",      "_ga",        "msclkid",      "mc_eid",   "mc_cid"};

// The space is unsafe here too, which matters for opaque paths (javascript:, mailto:), where
// the parser leaves it as it is.
constexpr std::string_view kUnsafeCharacters = "<>\"'{}|\\^` ";

// The segments are views into the path's text, which must outlive them. Empty pieces are dropped,
// so "/a//b/" gives "a" and "b", and "/" gives none.
std::vector<std::string_view> non_empty_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    if (!segment.empty()) segments.push_back(segment);
    // Leaving here is what ends the loop for a path without a final slash: npos + 1 wraps to 0, so
    // remove_prefix would take nothing away and the same segment would be found for ever.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

// The text before the segment's last dot, so that a file extension does not count.
std::string_view name_part(std::string_view segment) {
  // Without a dot rfind gives npos and the whole segment is kept. "photo.JPG" gives "photo",
  // "a.B.js" gives "a.B", and ".htaccess" gives the empty text.
  return segment.substr(0, segment.rfind('.'));
}

// The serialised path is ASCII (the parser percent-encodes every other byte, with upper-case
// hex digits), so A to Z are the only upper-case characters it can hold.
bool has_upper_case(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Raises one issue for each occurrence, not for each distinct character: "a|b|c" gives two.
void report_unsafe_characters(std::string_view key, std::string_view text,
                              std::vector<WarningOutput>& issues) {
  for (char c : text) {
    if (kUnsafeCharacters.find(c) == std::string_view::npos) continue;
    // The array has no terminating zero, so the view below must be given its length.
    const char character[] = {c};
    issues.push_back(make_warning(key, {{"char", std::string_view(character, 1)}}));
  }
}

void check_query(const std::map<std::string, std::string>& params,
                 std::vector<WarningOutput>& issues) {
  if (params.size() > kMaxQueryParams) {
    issues.push_back(
        make_warning("url.too_many_params", {{"count", std::to_string(params.size())}}));
  }
  // The map is sorted by name, so these issues come in name order rather than in the order of the
  // query. One parameter can raise both issues.
  for (const auto& [name, value] : params) {
    if (value.size() > kMaxParamValueBytes) {
      issues.push_back(make_warning("url.param_value_too_long",
                                    {{"param", name},
                                     {"value", base::utf8_prefix(value, kParamValuePreviewBytes)},
                                     {"max", std::to_string(kMaxParamValueBytes)}}));
    }
    if (std::find(kTrackingParameters.begin(), kTrackingParameters.end(), name) !=
        kTrackingParameters.end()) {
      issues.push_back(make_warning("url.tracking_param", {{"name", name}}));
    }
  }
}

// Each pair counts as its decoded name and value plus the "=" and "&" around them.
std::size_t query_length(const std::map<std::string, std::string>& params) {
  // For the pairs a=1 and b=22 this gives (1 + 1 + 2) + (1 + 2 + 2) = 9. A repeated name counts
  // once, with the value the map kept.
  std::size_t length = 0;
  for (const auto& [name, value] : params) length += name.size() + value.size() + 2;
  return length;
}

// The two patterns exclude each other: a path holding "/page/" is not tested for category depth,
// even when its pagination is in order. "/page/2" is reported as missing the first page.
// "/category/a/b" has three slashes and passes; "/category/a/b/c" has four and is reported.
void check_patterns(std::string_view path, std::vector<WarningOutput>& issues) {
  if (path.find("/page/") != std::string_view::npos) {
    // "/page/10" contains "/page/1" as well and counts as linking the first page.
    if (path.find("/page/1") == std::string_view::npos) {
      issues.push_back(make_simple_warning("url.pagination_missing_first"));
    }
  } else if (path.find("/category/") != std::string_view::npos &&
             static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) >=
                 kCategoryDepthSlashes) {
    issues.push_back(make_simple_warning("url.category_too_deep"));
  }
}

}  // namespace

std::optional<AnalyzerError> UrlAnalyzer::check(const PageFacts& facts, const base::Url& url,
                                                IssueSink& sink) {
  return forward(analyze_url(facts, url), sink);
}

std::vector<WarningOutput> UrlAnalyzer::analyze_url(const PageFacts& facts, const base::Url& url) {
  // A value that is already set is kept, and the host comparison uses it rather than the url
  // argument, which serves to resolve the links.
  if (!page_url) page_url = std::string(url.href());
  const std::optional<std::string> host = page_host();
  std::vector<WarningOutput> issues;
  std::vector<WarningOutput> pattern_issues;
  const PageLinks& links = facts.links(url);
  UrlReading reading;
  for (const LinkReference& reference : links.references()) {
    // The filter must come before the dereference below: the pointer that absolute() returns is
    // used without a test.
    if (reference.kind() != ReferenceKind::kAnchor || !reference.is_absolute()) continue;
    const base::Url* link = links.url(reference, reading).absolute();
    UrlLinkAnalysis record = check_link(*link, reference.written(), host);
    // Only the issues of the record are kept; its other fields are dropped with it at the end of
    // the turn.
    std::move(record.issues.begin(), record.issues.end(), std::back_inserter(issues));
    if (detect_patterns) check_patterns(link->pathname(), pattern_issues);
  }
  std::move(pattern_issues.begin(), pattern_issues.end(), std::back_inserter(issues));
  return issues;
}

std::optional<UrlLinkAnalysis> UrlAnalyzer::check_url_structure(std::string_view href) const {
  // Parsing uses the cleaned text, while check_link gets the raw one, so the record's href and the
  // total length include whatever the cleaning removes.
  const std::optional<base::Url> link = base::Url::parse(clean_attribute_value(href));
  if (!link) return std::nullopt;
  return check_link(*link, href, page_host());
}

std::optional<std::string> UrlAnalyzer::page_host() const {
  // Before a first run no page URL may be set. The host is then absent, and check_link treats the
  // link as one on another host.
  if (!page_url) return std::nullopt;
  const std::optional<base::Url> parsed = base::Url::parse(*page_url);
  if (!parsed) return std::nullopt;
  return std::string(parsed->hostname());
}

// The page_host parameter hides the method of the same name, so the host is worked out once by the
// caller and not parsed again for each link.
UrlLinkAnalysis UrlAnalyzer::check_link(const base::Url& link, std::string_view href,
                                        const std::optional<std::string>& page_host) const {
  UrlLinkAnalysis record;
  record.href = std::string(href);
  record.scheme = std::string(link.scheme());
  record.host = std::string(link.hostname());
  record.path = std::string(link.pathname());
  if (const auto fragment = link.fragment()) record.fragment = std::string(*fragment);
  // The pairs are moved into the map one after another, so for "a=1&a=2" the value "2" replaces
  // "1" and the parameter count is one.
  for (auto& [name, value] : link.query_pairs()) {
    record.query_params.insert_or_assign(std::move(name), std::move(value));
  }

  // This view and the segments taken from it point into record.path, which must not be changed
  // while the checks below run.
  const std::string_view path = record.path;
  const std::vector<std::string_view> segments = non_empty_segments(path);
  const bool same_host = page_host && *page_host == record.host;
  std::vector<WarningOutput>& issues = record.issues;

  if (record.scheme == "http") issues.push_back(make_simple_warning("url.insecure_http"));
  if (segments.size() > max_segments) {
    issues.push_back(make_warning(
        "url.too_many_segments",
        {{"count", std::to_string(segments.size())}, {"max", std::to_string(max_segments)}}));
  }
  for (std::string_view segment : segments) {
    if (segment.size() > kSegmentLengthLimit) {
      issues.push_back(make_warning("url.segment_too_long", {{"segment", segment}}));
    }
    report_unsafe_characters("url.unsafe_character", segment, issues);
  }
  // any_of limits this to one issue for a link, however many segments hold capitals.
  // "/docs/photo.JPG" passes, because the extension is cut off first.
  if (check_uppercase && same_host &&
      std::any_of(segments.begin(), segments.end(),
                  [](std::string_view segment) { return has_upper_case(name_part(segment)); })) {
    issues.push_back(make_warning("url.contains_uppercase", {{"url", href}}));
  }
  // Empty segments are already gone, so for "/docs/v1.2/" the last segment is "v1.2"; its dot
  // makes it count as a file and the trailing slash is not reported.
  const bool last_segment_is_file =
      !segments.empty() && segments.back().find('.') != std::string_view::npos;
  // The size test spares the root path "/", which cannot do without its slash.
  if (same_host && path.size() >= 2 && !last_segment_is_file && path.ends_with('/')) {
    issues.push_back(make_warning("url.trailing_slash", {{"url", href}}));
  }
  // A plain substring test over the whole path, so "/reindex.html" matches as well as
  // "/index.html".
  if (path.find("index.") != std::string_view::npos) {
    issues.push_back(make_simple_warning("url.contains_index"));
  }
  check_query(record.query_params, issues);
  if (check_fragment && record.fragment) {
    const std::string& fragment = *record.fragment;
    if (fragment.size() > kFragmentLengthLimit) {
      issues.push_back(
          make_warning("url.fragment_too_long", {{"length", std::to_string(fragment.size())}}));
    }
    report_unsafe_characters("url.fragment_unsafe_char", fragment, issues);
  }
  // This measures the attribute text as written, whereas the path and query limits below measure
  // the parsed parts. A short href can therefore pass here and still exceed the path limit once
  // its characters are percent-encoded.
  if (href.size() > kTotalLengthLimit) {
    issues.push_back(
        make_warning("url.total_length_exceeded", {{"length", std::to_string(href.size())}}));
  }
  if (path.size() > kPathLengthLimit) {
    issues.push_back(
        make_warning("url.path_length_exceeded", {{"length", std::to_string(path.size())}}));
  }
  if (const std::size_t length = query_length(record.query_params); length > kQueryLengthLimit) {
    issues.push_back(
        make_warning("url.query_length_exceeded", {{"length", std::to_string(length)}}));
  }
  return record;
}

}  // namespace tarvelin
