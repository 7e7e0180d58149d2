// The URL references of a page, each read as a URL once: every <a href>, stylesheet <link>,
// <script src> and <img src> in document order, with its text parsed on its own and resolved
// against the document's base URL. The link, resource, URL and external-link checks read these
// instead of parsing the same hrefs each on its own.
#pragma once

#include <cstdint>
#include <memory>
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
  UrlReading(std::string_view text, const base::Url& base);

  // The text parsed without a base; none when it is relative or no URL at all.
  const base::Url* absolute() const noexcept {
    return absolute_is_resolved_ ? pointer(resolved_) : pointer(absolute_);
  }
  // The text resolved against the base; none when it does not resolve.
  const base::Url* resolved() const noexcept { return pointer(resolved_); }

 private:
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
  LinkReference(base::html::Element element, ReferenceKind kind, std::string_view written,
                const base::Url& base);

  base::html::Element element() const noexcept { return element_; }
  ReferenceKind kind() const noexcept { return kind_; }
  // The attribute's text as the page writes it.
  std::string_view written() const noexcept { return written_; }
  // The text with every backslash removed, then the double quotes at both ends, as the checks
  // clean attribute values.
  std::string_view cleaned() const noexcept { return cleaned_ ? *cleaned_ : written_; }
  // The cleaned text read as a URL.
  const UrlReading& url() const noexcept { return cleaned_reading_; }
  // The text as written read as a URL: the same reading unless cleaning changed the text.
  const UrlReading& written_url() const noexcept {
    return written_reading_ ? *written_reading_ : cleaned_reading_;
  }

 private:
  base::html::Element element_;
  ReferenceKind kind_;
  std::string_view written_;            // a view into the document
  std::optional<std::string> cleaned_;  // empty when cleaning leaves the text as it is
  UrlReading cleaned_reading_;
  // Null when cleaning leaves the text as it is, as it does for nearly every reference.
  std::unique_ptr<UrlReading> written_reading_;
};

class PageLinks {
 public:
  // Reads the references of the indexed document; `page_url` is the document's own URL.
  PageLinks(const base::html::ElementIndex& elements, const base::Url& page_url);

  const base::Url& page_url() const noexcept { return page_url_; }
  // What the document's references resolve against: its first <base href> resolved against
  // the page URL, else the page URL.
  const base::Url& document_base() const noexcept { return document_base_; }
  // In document order, every kind together.
  const std::vector<LinkReference>& references() const noexcept { return references_; }

 private:
  base::Url page_url_;
  base::Url document_base_;
  std::vector<LinkReference> references_;
};

}  // namespace tarvelin
