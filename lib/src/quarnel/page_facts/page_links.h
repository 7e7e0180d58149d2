// The URL references of a page, each read as a URL once: every <a href>, stylesheet <link>,
// <script src> and <img src> in document order, with its text parsed on its own and resolved
// against the document's base URL. The link, resource, URL and external-link checks read these
// instead of parsing the same hrefs each on its own.
//
// The URLs are kept compactly: of each, the part of its text past the beginning it shares with
// the document base's, and where its parts lie. A reader rebuilds a URL from them (no parse)
// into memory of its own, which it reuses from one reference to the next. So a page of many
// relative links under a long base URL keeps each link's own part only, not the whole URL once
// per link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/element.h"
#include "base/html/element_index.h"
#include "base/url.h"

namespace tarvelin {

// A reference's text read as a URL: on its own, and against a base.
class UrlReading {
 public:
  // Reads no text: neither reading is a URL. The page's links rebuild their readings in one.
  UrlReading() = default;
  UrlReading(std::string_view text, const base::Url& base);

  // The text parsed without a base; none when it is relative or no URL at all.
  const base::Url* absolute() const noexcept {
    return absolute_is_resolved_ ? pointer(resolved_) : pointer(absolute_);
  }
  // The text resolved against the base; none when it does not resolve.
  const base::Url* resolved() const noexcept { return pointer(resolved_); }

 private:
  friend class PageLinks;
  static const base::Url* pointer(const std::optional<base::Url>& url) noexcept {
    return url ? &*url : nullptr;
  }

  std::optional<base::Url> resolved_;
  std::optional<base::Url> absolute_;  // empty when it is the resolved URL
  bool absolute_is_resolved_ = false;
};

enum class ReferenceKind : std::uint8_t { kAnchor, kStylesheet, kScript, kImage };

// One <a href>, <link rel="stylesheet" href>, <script src> or <img src>.
class LinkReference {
 public:
  base::html::Element element() const noexcept { return element_; }
  ReferenceKind kind() const noexcept { return kind_; }
  // The attribute's text as the page writes it.
  std::string_view written() const noexcept { return {written_, written_size_}; }
  // The text with every backslash removed, then the double quotes at both ends, as the checks
  // clean attribute values.
  std::string_view cleaned() const noexcept {
    return cleaning_ ? std::string_view(cleaning_->text) : written();
  }
  // Whether the cleaned text reads as a URL on its own, without a base.
  bool is_absolute() const noexcept { return reading_.absolute != kNoUrl; }

 private:
  friend class PageLinks;
  static constexpr std::uint32_t kNoUrl = UINT32_MAX;
  // A text's two readings as numbers of the page's kept URLs; equal numbers when the text
  // resolves to the URL it reads as on its own.
  struct KeptReading {
    std::uint32_t absolute = kNoUrl;
    std::uint32_t resolved = kNoUrl;
  };
  // What cleaning made of a text that it changed: the cleaned text, and the reading of the text
  // as written, which then differs.
  struct Cleaning {
    std::string text;
    KeptReading written;
  };

  LinkReference(base::html::Element element, ReferenceKind kind, std::string_view written)
      : element_(element),
        written_(written.data()),
        written_size_(static_cast<std::uint32_t>(written.size())),
        kind_(kind) {}

  // A page may hold hundreds of thousands of references: the members are packed.
  base::html::Element element_;
  const char* written_;  // in the document
  // Null when cleaning leaves the text as it is, as it does for nearly every reference.
  const Cleaning* cleaning_ = nullptr;
  KeptReading reading_;  // of the cleaned text
  std::uint32_t written_size_;
  ReferenceKind kind_;
};

class PageLinks {
 public:
  // Reads the references of the indexed document; `page_url` is the document's own URL.
  PageLinks(const base::html::ElementIndex& elements, const base::Url& page_url);

  PageLinks(const PageLinks&) = delete;
  PageLinks& operator=(const PageLinks&) = delete;

  const base::Url& page_url() const noexcept { return page_url_; }
  // What the document's references resolve against: its first <base href> resolved against
  // the page URL, else the page URL.
  const base::Url& document_base() const noexcept { return document_base_; }
  // In document order, every kind together.
  const std::vector<LinkReference>& references() const noexcept { return references_; }

  // The cleaned text of `reference` read as a URL, rebuilt in `reading`, whose memory it
  // reuses; what the reading gives lasts until the next rebuild in it.
  const UrlReading& url(const LinkReference& reference, UrlReading& reading) const;
  // The text as written read as a URL, the same way: the same reading unless cleaning changed
  // the text.
  const UrlReading& written_url(const LinkReference& reference, UrlReading& reading) const;

 private:
  // A URL as kept: its href past the first `shared` bytes, which are the document base's, in
  // texts_, and where its parts lie, as a number of layouts_.
  struct KeptUrl {
    std::size_t own_start = 0;
    std::uint32_t own_size = 0;
    std::uint32_t shared = 0;
    std::uint32_t layout = 0;
  };

  LinkReference::KeptReading keep(const UrlReading& reading);
  std::uint32_t keep(const base::Url& url);
  std::uint32_t keep(const base::Url::Layout& layout);
  void rebuild(const LinkReference::KeptReading& kept, UrlReading& reading) const;
  void rebuild(std::uint32_t number, std::optional<base::Url>& url) const;

  base::Url page_url_;
  base::Url document_base_;
  std::vector<LinkReference> references_;
  std::vector<KeptUrl> urls_;
  std::string texts_;  // the URLs' own parts, one after another
  // Links mostly lie alike (one site's paths, no query), and neighbours most of all: a layout
  // is kept once for a run of URLs that lie alike.
  std::vector<base::Url::Layout> layouts_;
  std::deque<LinkReference::Cleaning> cleanings_;  // stays in place as it grows
};

}  // namespace tarvelin
