// The basic URL parser: the standard's state machine, writing the serialization directly.
//
// The input is valid UTF-8 once it reaches the state machine, and every byte of a multi-byte
// sequence is in every percent-encode set, so the machine can step over bytes instead of
// code points. Components are produced in the order in which they are serialized, so each
// state appends to the href and records where its component starts.
#include <charconv>

#include "base/percent_encode.h"
#include "base/url.h"
#include "base/utf8.h"

namespace tarvelin::base {
namespace {

// Turns text into a Url by running a state machine over the input, optionally against a base URL.
// Url::parse builds an empty Url and a UrlParser that refers to it; run() cleans the input and
// then calls one handler per state until done or failure. The handlers share the read position p_,
// the output text and the offsets in the Url. The scheme must be known before slashes are judged,
// since a backslash counts as a slash only for special schemes. Relative input copies the needed
// front part of the base first, then continues in the same path, query and fragment states.
constexpr int kEof = -1;

// Setting bit 0x20 folds ASCII capitals to small letters. kEof stays -1, and values from 0x80 up
// land above 'z', so neither is taken for a letter.
bool is_alpha(int c) noexcept { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }
bool is_scheme_char(int c) noexcept {
  return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}
char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// Only `text` is folded, so `lower` has to be given in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) noexcept {
  return s == "." || equals_ignoring_case(s, "%2e");
}

// Each dot may be written as "%2e" in either case, so ".%2E" also climbs one level.
bool is_double_dot_segment(std::string_view s) noexcept {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// The pair must be the whole text or be followed by a delimiter: "C:/x" and "C|" match, "C:x" does
// not.
bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
         (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
bool needs_cleanup(std::string_view s) noexcept {
  if (s.empty()) return false;
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass for
  // control characters.
  if (static_cast<unsigned char>(s.front()) <= 0x20 ||
      static_cast<unsigned char>(s.back()) <= 0x20) {
    return true;
  }
  for (char c : s) {
    if (c == '\t' || c == '\n' || c == '\r') return true;
  }
  return false;
}

// Spaces inside the text stay: " a\tb c " becomes "ab c".
std::string clean_input(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace

// Serves one parse. It keeps references to the Url and its text and a pointer to the base, so
// these must outlive it, and the base must be a different object from the Url being written. After
// a failed run() the Url holds a partial result.
class UrlParser {
 public:
  UrlParser(std::string_view input, const Url* base, Url& url)
      : in_(input), n_(input.size()), base_(base), url_(url), out_(url.href_) {}

  bool run();

 private:
  enum class State {
    scheme_start,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
    done,
    failure,
  };
  using SchemeKind = Url::SchemeKind;

  // Widening through unsigned char keeps every byte, NUL included, distinct from kEof, so handlers
  // can look ahead without a bounds check.
  int at(std::size_t i) const noexcept {
    return i < n_ ? static_cast<unsigned char>(in_[i]) : kEof;
  }
  int c() const noexcept { return at(p_); }
  bool special() const noexcept { return url_.scheme_kind_ != SchemeKind::not_special; }
  bool is_slash(int ch) const noexcept { return ch == '/' || (special() && ch == '\\'); }
  bool ends_authority(int ch) const noexcept {
    return ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\');
  }
  std::uint32_t out_size() const noexcept { return static_cast<std::uint32_t>(out_.size()); }

  State scheme_start();
  State no_scheme();
  State relative();
  State relative_slash();
  State authority();
  State host();
  State port();
  State file();
  State file_slash();
  State file_host();
  State path_start();
  State path();
  State opaque_path();
  State query();
  State fragment();

  void set_scheme(std::string_view scheme);
  void copy_scheme_from_base();
  void copy_authority_from_base();
  void begin_path() { url_.path_start_ = out_size(); }
  void copy_path_and_query_from_base();
  void drop_query();
  void begin_query();
  void shorten_path();
  std::string_view path_text() const noexcept {
    return std::string_view(out_).substr(url_.path_start_);
  }
  void finish_segment(std::size_t segment_start, bool slash);
  void guard_path_without_host();

  std::string_view in_;
  std::size_t n_;
  std::size_t p_ = 0;
  const Url* base_;
  Url& url_;
  std::string& out_;
  // Text that the file host state hands to the path state (a drive letter).
  std::string_view path_prefill_;
};

// Puts the username and host offsets just behind the ":", which makes those parts empty until
// authority() or file() moves them. The name must already be in lower case, because the
// comparisons are exact.
void UrlParser::set_scheme(std::string_view scheme) {
  url_.scheme_end_ = static_cast<std::uint32_t>(scheme.size());
  url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.scheme_end_ + 1;
  if (scheme == "http") {
    url_.scheme_kind_ = SchemeKind::http;
  } else if (scheme == "https") {
    url_.scheme_kind_ = SchemeKind::https;
  } else if (scheme == "ws") {
    url_.scheme_kind_ = SchemeKind::ws;
  } else if (scheme == "wss") {
    url_.scheme_kind_ = SchemeKind::wss;
  } else if (scheme == "ftp") {
    url_.scheme_kind_ = SchemeKind::ftp;
  } else if (scheme == "file") {
    url_.scheme_kind_ = SchemeKind::file;
  } else {
    url_.scheme_kind_ = SchemeKind::not_special;
  }
}

void UrlParser::copy_scheme_from_base() {
  out_.assign(base_->href_, 0, base_->scheme_end_ + 1);
  url_.scheme_end_ = base_->scheme_end_;
  url_.scheme_kind_ = base_->scheme_kind_;
  url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.scheme_end_ + 1;
}

// Username, password, host and port of the base. The scheme is the base's too, so the
// offsets carry over unchanged.
void UrlParser::copy_authority_from_base() {
  out_.append(base_->href_, out_.size(), base_->authority_end() - out_.size());
  url_.username_end_ = base_->username_end_;
  url_.host_start_ = base_->host_start_;
  url_.host_end_ = base_->host_end_;
  url_.port_ = base_->port_;
  url_.host_kind_ = base_->host_kind_;
}

// Starts behind any "/." guard of the base, since guard_path_without_host() adds one again if the
// result needs it. The query offset is rebased: for the base "a:/.//p?q" it is 7 with the path at
// 4, and with the new path at 2 it becomes 7 - 4 + 2 = 5.
void UrlParser::copy_path_and_query_from_base() {
  begin_path();
  const std::uint32_t from = base_->path_start_;
  const std::uint32_t to = base_->fragment_or_end();
  out_.append(base_->href_, from, to - from);
  if (base_->query_start_ != Url::kNone) {
    url_.query_start_ = base_->query_start_ - from + url_.path_start_;
  }
}

// Cutting the text is enough because the query is the last thing written: the base's fragment is
// not copied.
void UrlParser::drop_query() {
  if (url_.query_start_ == Url::kNone) return;
  out_.resize(url_.query_start_);
  url_.query_start_ = Url::kNone;
}

void UrlParser::begin_query() {
  url_.query_start_ = out_size();
  out_.push_back('?');
}

// Removes the last segment with its "/": "/a/b" becomes "/a", and "/a" becomes empty. In a file
// URL a path of just "/C:" is kept, so ".." cannot climb above the drive. An empty path stays
// empty.
void UrlParser::shorten_path() {
  const std::string_view path = path_text();
  if (url_.scheme_kind_ == SchemeKind::file && path.size() == 3 &&
      is_normalized_windows_drive_letter(path.substr(1))) {
    return;
  }
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) out_.resize(url_.path_start_ + slash);
}

bool UrlParser::run() {
  // in_ may view this string, so it has to live until the state machine has finished.
  std::string cleaned;
  if (!is_valid_utf8(in_)) {
    cleaned = utf8_lossy(in_);
    in_ = cleaned;
  }
  if (needs_cleanup(in_)) {
    // in_ may already view `cleaned`; clean_input() builds its result completely before the
    // assignment replaces the old text.
    cleaned = clean_input(in_);
    in_ = cleaned;
  }
  // at() checks against n_, so it must follow the repaired and cleaned text, whose length can
  // differ from the original.
  n_ = in_.size();
  out_.reserve(n_ + (base_ ? base_->href_.size() : 0) + 8);

  State state = State::scheme_start;
  while (state != State::done && state != State::failure) {
    switch (state) {
      case State::scheme_start:
        state = scheme_start();
        break;
      case State::no_scheme:
        state = no_scheme();
        break;
      case State::special_relative_or_authority:
        if (c() == '/' && at(p_ + 1) == '/') {
          p_ += 2;
          state = State::special_authority_ignore_slashes;
        } else {
          state = State::relative;
        }
        break;
      case State::path_or_authority:
        if (c() == '/') {
          ++p_;
          state = State::authority;
        } else {
          begin_path();
          state = State::path;
        }
        break;
      case State::relative:
        state = relative();
        break;
      case State::relative_slash:
        state = relative_slash();
        break;
      case State::special_authority_slashes:
        if (c() == '/' && at(p_ + 1) == '/') p_ += 2;
        state = State::special_authority_ignore_slashes;
        break;
      case State::special_authority_ignore_slashes:
        while (c() == '/' || c() == '\\') ++p_;
        state = State::authority;
        break;
      case State::authority:
        state = authority();
        break;
      case State::host:
        state = host();
        break;
      case State::port:
        state = port();
        break;
      case State::file:
        state = file();
        break;
      case State::file_slash:
        state = file_slash();
        break;
      case State::file_host:
        state = file_host();
        break;
      case State::path_start:
        state = path_start();
        break;
      case State::path:
        state = path();
        break;
      case State::opaque_path:
        state = opaque_path();
        break;
      case State::query:
        state = query();
        break;
      case State::fragment:
        state = fragment();
        break;
      case State::done:
      case State::failure:
        break;
    }
  }
  if (state == State::failure) return false;
  // Runs after all components are written, because it inserts text and shifts the offsets of the
  // path, query and fragment.
  guard_path_without_host();
  // Offsets are 32-bit: a serialization beyond that (gigabytes of input) is refused.
  return out_.size() < Url::kNone;
}

// Looks for a letter, then scheme characters, up to a ":". Without that shape nothing is written
// and no_scheme() takes over. Otherwise the lower-cased scheme is written, and the scheme, the
// base and the next character choose the state: "file:" goes its own way, other special schemes
// expect an authority, and the rest get one only after "//".
UrlParser::State UrlParser::scheme_start() {
  std::size_t i = 0;
  if (is_alpha(at(0))) {
    while (i < n_ && is_scheme_char(at(i))) ++i;
  }
  if (i == 0 || at(i) != ':') return State::no_scheme;

  out_.resize(i + 1);
  for (std::size_t k = 0; k < i; ++k) out_[k] = ascii_lower(in_[k]);
  out_[i] = ':';
  set_scheme(std::string_view(out_).substr(0, i));
  p_ = i + 1;
  if (url_.scheme_kind_ == SchemeKind::file) return State::file;
  if (special()) {
    // The base matters here only if its scheme is the same; otherwise the input is parsed as
    // absolute.
    if (base_ && base_->scheme_kind_ == url_.scheme_kind_) {
      return State::special_relative_or_authority;
    }
    return State::special_authority_slashes;
  }
  if (c() == '/') {
    ++p_;
    return State::path_or_authority;
  }
  // No slash after a scheme that is not special, as in "mailto:x": the rest is one opaque string
  // without segments or dot handling.
  url_.opaque_path_ = true;
  begin_path();
  return State::opaque_path;
}

// The input has no scheme, so it needs a base. An opaque path cannot be resolved against, so such
// a base accepts only "#...", which keeps everything up to its fragment.
UrlParser::State UrlParser::no_scheme() {
  p_ = 0;
  if (!base_ || (base_->opaque_path_ && c() != '#')) {
    return State::failure;
  }
  if (base_->opaque_path_) {
    out_.assign(base_->href_, 0, base_->fragment_or_end());
    url_.scheme_end_ = base_->scheme_end_;
    url_.scheme_kind_ = base_->scheme_kind_;
    url_.username_end_ = url_.host_start_ = url_.host_end_ = base_->host_end_;
    url_.path_start_ = base_->path_start_;
    url_.query_start_ = base_->query_start_;
    url_.opaque_path_ = true;
    ++p_;
    return State::fragment;
  }
  return base_->scheme_kind_ == SchemeKind::file ? State::file : State::relative;
}

// Takes over as much of the base as the input leaves unsaid: an empty input keeps path and query,
// "?" replaces the query, "#" adds a fragment, and other text replaces the last path segment. The
// base's own fragment is dropped in every case.
UrlParser::State UrlParser::relative() {
  // Comes before the slash test, because is_slash() consults the scheme just copied.
  copy_scheme_from_base();
  if (is_slash(c())) {
    ++p_;
    return State::relative_slash;
  }
  copy_authority_from_base();
  copy_path_and_query_from_base();
  switch (c()) {
    case '?':
      drop_query();
      begin_query();
      ++p_;
      return State::query;
    case '#':
      ++p_;
      return State::fragment;
    case kEof:
      return State::done;
    default:
      // The query lies behind the path and must go first, or shorten_path() would search it for a
      // "/" as well. With the base path "/a/b" and the input "c", the path is cut to "/a" and
      // path() then adds "/c".
      drop_query();
      shorten_path();
      return State::path;
  }
}

// A second slash starts a new authority under the base's scheme. With one slash the base's
// authority stays and the path starts afresh, so "/x" keeps host and port.
UrlParser::State UrlParser::relative_slash() {
  if (is_slash(c())) {
    ++p_;
    return special() ? State::special_authority_ignore_slashes : State::authority;
  }
  copy_authority_from_base();
  begin_path();
  return State::path;
}

// Writes "//" and any credentials, then leaves p_ at the host. The last "@" before the end of the
// authority is the separator: "a@b@h" has the username "a@b" and the host "h".
UrlParser::State UrlParser::authority() {
  out_ += "//";
  url_.username_end_ = url_.host_start_ = out_size();
  std::size_t end = p_;
  while (!ends_authority(at(end))) ++end;
  const std::size_t at_sign = std::string_view(in_).substr(p_, end - p_).rfind('@');
  if (at_sign == std::string_view::npos) return State::host;

  const std::string_view userinfo = in_.substr(p_, at_sign);
  // Credentials with nothing behind the "@" fail for any scheme, although host() accepts an empty
  // host for schemes that are not special.
  if (p_ + at_sign + 1 == end) return State::failure;
  const std::size_t colon = userinfo.find(':');
  append_percent_encoded(out_, userinfo.substr(0, colon), PercentEncodeSet::userinfo);
  url_.username_end_ = out_size();
  // An empty password loses its ":" too, so "u:@h" is written as "u@h".
  if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
    out_.push_back(':');
    append_percent_encoded(out_, userinfo.substr(colon + 1), PercentEncodeSet::userinfo);
  }
  // Empty credentials are not serialized at all.
  if (out_size() > url_.host_start_) out_.push_back('@');
  url_.host_start_ = out_size();
  p_ += at_sign + 1;
  return State::host;
}

// Finds the end of the host, lets parse_host() append its serialization and records the kind. A
// ":" inside brackets belongs to the address, so "[::1]:80" splits before ":80".
UrlParser::State UrlParser::host() {
  std::size_t end = p_;
  bool inside_brackets = false;
  while (!ends_authority(at(end)) && !(at(end) == ':' && !inside_brackets)) {
    if (in_[end] == '[') inside_brackets = true;
    if (in_[end] == ']') inside_brackets = false;
    ++end;
  }
  const std::string_view buffer = in_.substr(p_, end - p_);
  const bool to_port = at(end) == ':';
  if (buffer.empty() && (to_port || special())) {
    return State::failure;
  }
  const auto kind = parse_host(buffer, special(), out_);
  if (!kind) {
    return State::failure;
  }
  url_.host_kind_ = *kind;
  url_.host_end_ = out_size();
  p_ = end;
  if (to_port) {
    ++p_;
    return State::port;
  }
  return State::path_start;
}

// Accepts digits up to the end of the authority; any other character or a value above 65535 fails.
// "h:" with no digits is valid and leaves the port unset.
UrlParser::State UrlParser::port() {
  std::size_t end = p_;
  std::uint32_t value = 0;
  while (is_digit(at(end))) {
    value = value * 10 + (in_[end] - '0');
    if (value > 0xFFFF) value = 0x10000;  // saturate: any larger number fails the same way
    ++end;
  }
  if (!ends_authority(at(end)) || value > 0xFFFF) {
    return State::failure;
  }
  if (end > p_) {
    std::uint32_t default_port = 0x10000;
    switch (url_.scheme_kind_) {
      case SchemeKind::http:
      case SchemeKind::ws:
        default_port = 80;
        break;
      case SchemeKind::https:
      case SchemeKind::wss:
        default_port = 443;
        break;
      case SchemeKind::ftp:
        default_port = 21;
        break;
      default:
        break;
    }
    if (value != default_port) {
      url_.port_ = static_cast<std::uint16_t>(value);
      char digits[8];
      const auto result = std::to_chars(digits, digits + sizeof digits, value);
      out_.push_back(':');
      out_.append(digits, result.ptr);
    }
  }
  p_ = end;
  return State::path_start;
}

UrlParser::State UrlParser::file() {
  out_.assign("file://");
  set_scheme("file");
  url_.username_end_ = url_.host_start_ = url_.host_end_ = out_size();
  url_.host_kind_ = HostKind::empty;
  if (c() == '/' || c() == '\\') {
    ++p_;
    return State::file_slash;
  }
  if (!base_ || base_->scheme_kind_ != SchemeKind::file) {
    begin_path();
    return State::path;
  }
  copy_authority_from_base();
  copy_path_and_query_from_base();
  switch (c()) {
    case '?':
      drop_query();
      begin_query();
      ++p_;
      return State::query;
    case '#':
      ++p_;
      return State::fragment;
    case kEof:
      return State::done;
    default:
      drop_query();
      // A drive letter in the input replaces the whole base path. Other text replaces only the
      // last segment.
      if (!starts_with_windows_drive_letter(in_.substr(p_))) {
        shorten_path();
      } else {
        out_.resize(url_.path_start_);
      }
      return State::path;
  }
}

UrlParser::State UrlParser::file_slash() {
  if (c() == '/' || c() == '\\') {
    ++p_;
    return State::file_host;
  }
  if (base_ && base_->scheme_kind_ == SchemeKind::file) {
    copy_authority_from_base();
    begin_path();
    const std::string_view base_path = base_->pathname();
    if (!starts_with_windows_drive_letter(in_.substr(p_)) && base_path.size() >= 3 &&
        is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
        (base_path.size() == 3 || base_path[3] == '/')) {
      out_.append(base_path, 0, 3);
    }
  } else {
    begin_path();
  }
  return State::path;
}

UrlParser::State UrlParser::file_host() {
  std::size_t end = p_;
  while (at(end) != kEof && at(end) != '/' && at(end) != '\\' && at(end) != '?' && at(end) != '#') {
    ++end;
  }
  const std::string_view buffer = in_.substr(p_, end - p_);
  p_ = end;
  if (is_windows_drive_letter(buffer)) {
    // The drive letter is the first path segment, not a host.
    begin_path();
    path_prefill_ = buffer;
    return State::path;
  }
  if (!buffer.empty()) {
    const auto kind = parse_host(buffer, true, out_);
    if (!kind) {
      return State::failure;
    }
    url_.host_kind_ = *kind;
    if (std::string_view(out_).substr(url_.host_start_) == "localhost") {
      out_.resize(url_.host_start_);
      url_.host_kind_ = HostKind::empty;
    }
    url_.host_end_ = out_size();
  }
  return State::path_start;
}

UrlParser::State UrlParser::path_start() {
  begin_path();
  const int ch = c();
  if (special()) {
    if (ch == '/' || ch == '\\') ++p_;
    return State::path;
  }
  switch (ch) {
    case '?':
      begin_query();
      ++p_;
      return State::query;
    case '#':
      ++p_;
      return State::fragment;
    case kEof:
      return State::done;
    case '/':
      ++p_;
      return State::path;
    default:
      return State::path;
  }
}

// Closes the segment that starts with its "/" at `segment_start`: resolves "." and ".."
// and normalizes a leading drive letter of a file URL. `slash` tells whether another segment
// follows.
void UrlParser::finish_segment(std::size_t segment_start, bool slash) {
  const std::string_view segment = std::string_view(out_).substr(segment_start + 1);
  if (is_double_dot_segment(segment)) {
    // Drops the dots with their "/" and then one more segment: "/a/b/.." is cut to "/a/b", then to
    // "/a". At the end of the path a "/" is added, giving "/a/"; otherwise path() writes the slash
    // of the next segment.
    out_.resize(segment_start);
    shorten_path();
    if (!slash) out_.push_back('/');
  } else if (is_single_dot_segment(segment)) {
    out_.resize(segment_start);
    if (!slash) out_.push_back('/');
  } else if (url_.scheme_kind_ == SchemeKind::file && segment_start == url_.path_start_ &&
             is_windows_drive_letter(segment)) {
    // Index 0 of the segment is its "/", 1 the letter and 2 the ":" or "|", so "/C|" becomes
    // "/C:".
    out_[segment_start + 2] = ':';
  }
}

// Expects p_ behind the leading slash, if there was one, and writes that "/" itself. Each pass
// copies a run of plain bytes, then either closes the segment at a delimiter or encodes one byte.
// Dots are resolved only when a segment is closed, on its encoded text.
UrlParser::State UrlParser::path() {
  std::size_t segment_start = out_.size();
  out_.push_back('/');
  out_ += path_prefill_;
  // Cleared so that the drive letter goes into the first segment only.
  path_prefill_ = {};
  while (true) {
    // Copy the run of bytes that need no encoding at once.
    std::size_t run = p_;
    while (run < n_) {
      const auto b = static_cast<unsigned char>(in_[run]);
      // A backslash stops the run for every scheme. Special URLs treat it as a slash below; for
      // others it passes through the encoder as an ordinary byte.
      if (b == '/' || b == '?' || b == '#' || b == '\\' ||
          in_percent_encode_set(PercentEncodeSet::path, b)) {
        break;
      }
      ++run;
    }
    out_.append(in_, p_, run - p_);
    p_ = run;
    const int ch = c();
    if (ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
      const bool slash = ch == '/' || ch == '\\';
      finish_segment(segment_start, slash);
      if (ch == kEof) return State::done;
      ++p_;
      if (ch == '?') {
        begin_query();
        return State::query;
      }
      if (ch == '#') return State::fragment;
      segment_start = out_.size();
      out_.push_back('/');
      continue;
    }
    append_percent_encoded(out_, in_.substr(p_, 1), PercentEncodeSet::path);
    ++p_;
  }
}

// Runs to the first "?" or "#" and uses the control-character set, so slashes and dots have no
// special meaning here.
UrlParser::State UrlParser::opaque_path() {
  std::size_t end = p_;
  while (end < n_ && in_[end] != '?' && in_[end] != '#') ++end;
  append_percent_encoded(out_, in_.substr(p_, end - p_), PercentEncodeSet::c0_control);
  p_ = end;
  if (c() == '?') {
    begin_query();
    ++p_;
    return State::query;
  }
  if (c() == '#') {
    ++p_;
    return State::fragment;
  }
  return State::done;
}

// The "?" is already written and consumed by the state before. Only "#" ends the query; a further
// "?" belongs to it.
UrlParser::State UrlParser::query() {
  std::size_t end = p_;
  while (end < n_ && in_[end] != '#') ++end;
  append_percent_encoded(out_, in_.substr(p_, end - p_),
                         special() ? PercentEncodeSet::special_query : PercentEncodeSet::query);
  p_ = end;
  if (c() == '#') {
    ++p_;
    return State::fragment;
  }
  return State::done;
}

// Unlike query(), this writes its own delimiter, so callers only step over the "#" in the input.
// Everything left belongs to the fragment, further "#" characters included.
UrlParser::State UrlParser::fragment() {
  url_.fragment_start_ = out_size();
  out_.push_back('#');
  append_percent_encoded(out_, in_.substr(p_), PercentEncodeSet::fragment);
  p_ = n_;
  return State::done;
}

// Without a host, a path whose first segment is empty would serialize as "//...", which
// reads back as an authority; "/." in front keeps it a path.
void UrlParser::guard_path_without_host() {
  if (url_.host_kind_ != HostKind::none || url_.opaque_path_) return;
  const std::string_view path = std::string_view(out_).substr(url_.path_start_);
  if (path.size() < 2 || path[0] != '/' || path[1] != '/') return;
  out_.insert(url_.path_start_, "/.");
  url_.path_start_ += 2;
  if (url_.query_start_ != Url::kNone) url_.query_start_ += 2;
  if (url_.fragment_start_ != Url::kNone) url_.fragment_start_ += 2;
}

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  // Without a base only text with a scheme parses, and a scheme ends at a ":"; cleaning the
  // input never adds one. Most links on a page are relative, and this spares them the parser.
  if (base == nullptr && input.find(':') == std::string_view::npos) return std::nullopt;
  Url url;
  UrlParser parser(input, base, url);
  // The partly written Url is dropped here, so callers never see the result of a failed parse.
  if (!parser.run()) return std::nullopt;
  return url;
}

// The base must be absolute, since it is parsed without a base of its own. It may die on return
// because the result holds its own copy of the text.
std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
  const auto base_url = parse(base);
  if (!base_url) return std::nullopt;
  return parse(input, &*base_url);
}

}  // namespace tarvelin::base
