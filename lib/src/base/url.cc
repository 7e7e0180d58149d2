// Accessors, origin and setters of Url.
#include "base/url.h"

#include <cstring>

#include "base/form_urlencoded.h"
#include "base/percent_encode.h"
#include "base/utf8.h"

namespace tarvelin::base {

// Reads and edits a parsed URL through offsets into its one stored text. The view getters cut the
// text between two neighbouring offsets, so their results last only until a setter or assign()
// changes that text. The setters truncate at the component they replace, append the encoded value
// and then correct the offsets behind it. layout() and assign() carry the offsets apart from the
// text and do not check that the two fit together.
std::uint32_t Url::query_or_fragment_or_end() const noexcept {
  return query_start_ != kNone ? query_start_ : fragment_or_end();
}

std::string_view Url::username() const noexcept {
  if (!has_host()) return {};
  return view(scheme_end_ + 3, username_end_);
}

std::string_view Url::password() const noexcept {
  if (username_end_ >= host_start_ || href_[username_end_] != ':') return {};
  return view(username_end_ + 1, host_start_ - 1);
}

bool Url::has_credentials() const noexcept { return has_host() && host_start_ > scheme_end_ + 3; }

std::string_view Url::host() const noexcept {
  if (!has_host()) return {};
  return view(host_start_, path_start_);
}

std::string_view Url::hostname() const noexcept { return view(host_start_, host_end_); }

// host_end_ is at a ":" only when port_ is set; otherwise it equals path_start_, and skipping a
// character would run past the end of the range.
std::string_view Url::port() const noexcept {
  if (!port_) return {};
  return view(host_end_ + 1, path_start_);
}

std::optional<std::uint16_t> Url::port_or_default() const noexcept {
  if (port_) return port_;
  switch (scheme_kind_) {
    case SchemeKind::http:
    case SchemeKind::ws:
      return 80;
    case SchemeKind::https:
    case SchemeKind::wss:
      return 443;
    case SchemeKind::ftp:
      return 21;
    default:
      return std::nullopt;
  }
}

std::optional<std::string_view> Url::domain() const noexcept {
  if (host_kind_ != HostKind::domain) return std::nullopt;
  return hostname();
}

std::string_view Url::pathname() const noexcept {
  return view(path_start_, query_or_fragment_or_end());
}

// A lone "?" reads as "" here, while query() returns an engaged empty view, so only query() tells
// "no query" from "empty query".
std::string_view Url::search() const noexcept {
  if (query_start_ == kNone || query_start_ + 1 == fragment_or_end()) return {};
  return view(query_start_, fragment_or_end());
}

std::string_view Url::hash() const noexcept {
  if (fragment_start_ == kNone || fragment_start_ + 1 == size()) return {};
  return view(fragment_start_, size());
}

std::optional<std::string_view> Url::query() const noexcept {
  if (query_start_ == kNone) return std::nullopt;
  return view(query_start_ + 1, fragment_or_end());
}

std::optional<std::string_view> Url::fragment() const noexcept {
  if (fragment_start_ == kNone) return std::nullopt;
  return view(fragment_start_ + 1, size());
}

// "/a//b" gives "a", "" and "b"; "/" gives one empty segment, and an empty path gives none.
std::vector<std::string_view> Url::path_segments() const {
  std::vector<std::string_view> segments;
  if (opaque_path_) return segments;
  std::string_view path = pathname();
  while (!path.empty()) {
    path.remove_prefix(1);  // the "/" before each segment
    const std::size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    // The slash stays at the front for the next round, so "/a/" ends with an empty segment.
    path.remove_prefix(slash);
  }
  return segments;
}

// host() already carries ":port" when the port is not the scheme's default, so the default port
// never shows in an origin.
std::string Url::origin() const {
  switch (scheme_kind_) {
    case SchemeKind::http:
    case SchemeKind::https:
    case SchemeKind::ws:
    case SchemeKind::wss:
    case SchemeKind::ftp: {
      std::string out(protocol());
      out += "//";
      out += host();
      return out;
    }
    case SchemeKind::file:
      return "null";
    case SchemeKind::not_special:
      break;
  }
  // A blob: URL has the origin of the URL in its path when that is http(s).
  if (scheme() == "blob") {
    // The scheme check on the inner URL also bounds the recursion: its origin() returns from the
    // first group of cases.
    if (const auto inner = parse(pathname()); inner && (inner->scheme_kind_ == SchemeKind::http ||
                                                        inner->scheme_kind_ == SchemeKind::https)) {
      return inner->origin();
    }
  }
  return "null";
}

// Once both query and fragment are gone, spaces at the end of an opaque path would be
// trimmed when the href is parsed again, so they are dropped now.
void Url::strip_trailing_spaces_from_opaque_path() {
  if (!opaque_path_ || query_start_ != kNone || fragment_start_ != kNone) return;
  while (size() > path_start_ && href_.back() == ' ') href_.pop_back();
}

// The fragment is the last component, so cutting the text there leaves the other offsets valid.
void Url::set_fragment(std::optional<std::string_view> fragment) {
  href_.resize(fragment_or_end());
  fragment_start_ = kNone;
  if (fragment) {
    fragment_start_ = size();
    href_.push_back('#');
    const std::string lossy = is_valid_utf8(*fragment) ? std::string() : utf8_lossy(*fragment);
    // An empty `lossy` means that the argument was valid UTF-8 and is encoded directly, without a
    // copy.
    append_percent_encoded(href_, lossy.empty() ? *fragment : lossy, PercentEncodeSet::fragment);
  }
  strip_trailing_spaces_from_opaque_path();
}

void Url::set_query(std::optional<std::string_view> query) {
  // Copied with its "#" before the text is cut, because the fragment lies behind the query and is
  // appended again afterwards.
  const std::string fragment_text(view(fragment_or_end(), size()));
  href_.resize(query_or_fragment_or_end());
  query_start_ = kNone;
  if (query) {
    query_start_ = size();
    href_.push_back('?');
    const std::string lossy = is_valid_utf8(*query) ? std::string() : utf8_lossy(*query);
    append_percent_encoded(
        href_, lossy.empty() ? *query : lossy,
        is_special() ? PercentEncodeSet::special_query : PercentEncodeSet::query);
  }
  // The fragment now begins where the new query ends, or where the old one began if the query was
  // removed.
  if (fragment_start_ != kNone) fragment_start_ = size();
  href_ += fragment_text;
  strip_trailing_spaces_from_opaque_path();
}

Url::Layout Url::layout() const noexcept {
  Layout layout;
  layout.scheme_end_ = scheme_end_;
  layout.username_end_ = username_end_;
  layout.host_start_ = host_start_;
  layout.host_end_ = host_end_;
  layout.path_start_ = path_start_;
  layout.query_start_ = query_start_;
  layout.fragment_start_ = fragment_start_;
  layout.port_ = port_;
  layout.host_kind_ = host_kind_;
  layout.scheme_kind_ = scheme_kind_;
  layout.opaque_path_ = opaque_path_;
  return layout;
}

Url Url::from_layout(std::string_view head, std::string_view tail, const Layout& layout) {
  Url url;
  url.assign(head, tail, layout);
  return url;
}

void Url::assign(std::string_view head, std::string_view tail, const Layout& layout) {
  // In place: a reader that rebuilds one URL after another reuses the memory of the first.
  href_.resize(head.size() + tail.size());
  std::memcpy(href_.data(), head.data(), head.size());
  std::memcpy(href_.data() + head.size(), tail.data(), tail.size());
  scheme_end_ = layout.scheme_end_;
  username_end_ = layout.username_end_;
  host_start_ = layout.host_start_;
  host_end_ = layout.host_end_;
  path_start_ = layout.path_start_;
  query_start_ = layout.query_start_;
  fragment_start_ = layout.fragment_start_;
  port_ = layout.port_;
  host_kind_ = layout.host_kind_;
  scheme_kind_ = layout.scheme_kind_;
  opaque_path_ = layout.opaque_path_;
}

std::vector<std::pair<std::string, std::string>> Url::query_pairs() const {
  const auto q = query();
  if (!q) return {};
  return parse_form_urlencoded(*q);
}

}  // namespace tarvelin::base
