// URLs as browsers parse them: the WHATWG URL parser, its serialization and the accessors of
// the URL API (href, protocol, host, pathname, search, hash, origin, ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/host.h"

namespace tarvelin::base {

class Url {
 public:
  // Parses `input` against `base` (absolute when null). Text that is not UTF-8 is converted
  // lossily first. Only a real failure gives nullopt; the standard's validation errors do not.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
  // Parses `input` against the URL text `base`; nullopt when either fails.
  static std::optional<Url> parse(std::string_view input, std::string_view base);

  // Resolves `relative` against this URL (a link on this page).
  std::optional<Url> join(std::string_view relative) const { return parse(relative, this); }

  // The URL API's views; every one points into href().
  std::string_view href() const noexcept { return href_; }
  std::string_view protocol() const noexcept { return view(0, scheme_end_ + 1); }  // "https:"
  std::string_view scheme() const noexcept { return view(0, scheme_end_); }        // "https"
  std::string_view username() const noexcept;
  std::string_view password() const noexcept;
  std::string_view host() const noexcept;      // hostname and ":port" when there is a port
  std::string_view hostname() const noexcept;  // the serialized host, "" without one
  std::string_view port() const noexcept;      // "" for none or the scheme's default
  std::string_view pathname() const noexcept;
  std::string_view search() const noexcept;  // "" or "?" and a non-empty query
  std::string_view hash() const noexcept;    // "" or "#" and a non-empty fragment
  // The serialized origin: "scheme://host[:port]" for http(s), ws(s) and ftp, the inner
  // URL's origin for blob: URLs of http(s), otherwise "null" (an opaque origin).
  std::string origin() const;

  std::optional<std::uint16_t> port_number() const noexcept { return port_; }
  // The port, or the default port of a special scheme that has one.
  std::optional<std::uint16_t> port_or_default() const noexcept;

  bool has_host() const noexcept { return host_kind_ != HostKind::none; }
  HostKind host_kind() const noexcept { return host_kind_; }
  // The host when it is a domain (not an IP address, opaque or empty).
  std::optional<std::string_view> domain() const noexcept;
  bool is_special() const noexcept { return scheme_kind_ != SchemeKind::not_special; }
  bool has_credentials() const noexcept;
  bool has_opaque_path() const noexcept { return opaque_path_; }
  // The path's segments, still percent-encoded; empty for an opaque path.
  std::vector<std::string_view> path_segments() const;
  std::optional<std::string_view> query() const noexcept;     // without the "?"
  std::optional<std::string_view> fragment() const noexcept;  // without the "#"
  // href() without "#" and the fragment.
  std::string_view href_without_fragment() const noexcept { return view(0, fragment_or_end()); }

  // Replaces the fragment (percent-encoding it) or removes it with nullopt.
  void set_fragment(std::optional<std::string_view> fragment);
  // Replaces the query (percent-encoding it, a leading "?" not dropped) or removes it.
  void set_query(std::optional<std::string_view> query);
  // The query read as application/x-www-form-urlencoded; empty without a query.
  std::vector<std::pair<std::string, std::string>> query_pairs() const;

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

  // Where the parts of a URL lie in its href. With the href's text it gives the URL back without
  // a parse, so that a store of many URLs can keep their texts compactly (the beginning they
  // share with one URL, once) and rebuild each URL when it is read.
  class Layout;
  Layout layout() const noexcept;
  // The URL whose href is `head` followed by `tail` and whose parts lie as `layout` says: that
  // text must be the href of the URL the layout was taken from.
  static Url from_layout(std::string_view head, std::string_view tail, const Layout& layout);
  // Makes this URL that one, reusing its memory.
  void assign(std::string_view head, std::string_view tail, const Layout& layout);

 private:
  enum class SchemeKind : std::uint8_t { not_special, http, https, ws, wss, ftp, file };
  static constexpr std::uint32_t kNone = UINT32_MAX;
  friend class UrlParser;

  Url() = default;
  std::string_view view(std::uint32_t from, std::uint32_t to) const noexcept {
    return std::string_view(href_).substr(from, to - from);
  }
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(href_.size()); }
  std::uint32_t query_or_fragment_or_end() const noexcept;
  std::uint32_t fragment_or_end() const noexcept {
    return fragment_start_ == kNone ? size() : fragment_start_;
  }
  // End of "scheme:" and the authority, where the path (or its "/." guard) begins.
  std::uint32_t authority_end() const noexcept {
    return has_host() ? path_start_ : scheme_end_ + 1;
  }
  void strip_trailing_spaces_from_opaque_path();

  // The serialization and where its parts start:
  //   scheme ":" ["//" [username [":" password] "@"] hostname [":" port]] path ["?" query]
  //   ["#" fragment]
  // Without a host, a path that starts with an empty segment is preceded by "/." so that
  // it does not read as an authority; path_start_ lies after that guard.
  std::string href_;
  std::uint32_t scheme_end_ = 0;    // the ":" after the scheme
  std::uint32_t username_end_ = 0;  // ":" before a password, "@", or host_start_
  std::uint32_t host_start_ = 0;    // after "//" and the credentials' "@"
  std::uint32_t host_end_ = 0;      // ":" before the port, or path start
  std::uint32_t path_start_ = 0;
  std::uint32_t query_start_ = kNone;     // the "?"
  std::uint32_t fragment_start_ = kNone;  // the "#"
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::none;
  SchemeKind scheme_kind_ = SchemeKind::not_special;
  bool opaque_path_ = false;
};

class Url::Layout {
 public:
  friend bool operator==(const Layout&, const Layout&) noexcept = default;

 private:
  friend class Url;
  std::uint32_t scheme_end_ = 0;
  std::uint32_t username_end_ = 0;
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t path_start_ = 0;
  std::uint32_t query_start_ = kNone;
  std::uint32_t fragment_start_ = kNone;
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::none;
  SchemeKind scheme_kind_ = SchemeKind::not_special;
  bool opaque_path_ = false;
};

}  // namespace tarvelin::base
