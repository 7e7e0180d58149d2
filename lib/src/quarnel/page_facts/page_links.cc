#include "quarnel/page_facts/page_links.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "base/html/selector.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin {
namespace {

using base::Url;
using base::html::Element;
using base::html::Selector;

// Whether resolving `text`, which parses on its own to `absolute`, against `base` gives that
// same URL, so that one parse serves both readings. The parser consults the base of a text
// with a scheme only when the scheme is special and the base's own; and a special scheme
// other than "file" followed at once by "//" reads alike either way. Text whose scheme may hold
// tabs or newlines is simply resolved.
bool resolves_to_itself(std::string_view text, const Url& absolute, const Url& base) {
  if (!absolute.is_special() || absolute.scheme() != base.scheme()) return true;
  if (absolute.scheme() == "file") return false;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  const std::size_t colon = text.find(':');
  return colon == absolute.scheme().size() && text.substr(colon + 1).starts_with("//");
}

// The length of the beginning `a` and `b` share, compared eight bytes at a time: most of a
// page's URLs share a few dozen bytes with its base, and some, under a long base, thousands.
std::size_t shared_length(std::string_view a, std::string_view b) {
  const std::size_t size = std::min(a.size(), b.size());
  std::size_t shared = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; shared + 8 <= size; shared += 8) {
      std::uint64_t x = 0;
      std::uint64_t y = 0;
      std::memcpy(&x, a.data() + shared, 8);
      std::memcpy(&y, b.data() + shared, 8);
      if (x != y) return shared + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
    }
  }
  while (shared < size && a[shared] == b[shared]) ++shared;
  return shared;
}

bool needs_cleaning(std::string_view text) {
  return text.find('\\') != std::string_view::npos || text.starts_with('"') || text.ends_with('"');
}

}  // namespace

UrlReading::UrlReading(std::string_view text, const Url& base) : absolute_(Url::parse(text)) {
  if (absolute_ && resolves_to_itself(text, *absolute_, base)) {
    resolved_ = std::move(absolute_);
    absolute_.reset();
    absolute_is_resolved_ = true;
  } else {
    resolved_ = base.join(text);
  }
}

namespace {

Url base_of_document(const base::html::ElementIndex& elements, const Url& page_url) {
  static const Selector& base_href = Selector::builtin("base[href]");
  const std::optional<Element> element = elements.select_first(base_href);
  if (!element) return page_url;
  std::optional<Url> base = page_url.join(*element->attr("href"));
  return base ? std::move(*base) : page_url;
}

}  // namespace

PageLinks::PageLinks(const base::html::ElementIndex& elements, const Url& page_url)
    : page_url_(page_url), document_base_(base_of_document(elements, page_url)) {
  static const Selector& anchors = Selector::builtin("a[href]");
  static const Selector& stylesheets = Selector::builtin("link[rel='stylesheet']");
  static const Selector& scripts = Selector::builtin("script[src]");
  static const Selector& images = Selector::builtin("img[src]");
  // One pass for all four kinds, in document order.
  static const Selector& any_reference = Selector::any_of({anchors, stylesheets, scripts, images});

  const std::vector<Element> found = elements.select(any_reference);
  references_.reserve(found.size());
  urls_.reserve(found.size());
  for (const Element& element : found) {
    std::optional<std::string_view> text;
    ReferenceKind kind = ReferenceKind::kAnchor;
    if (anchors.matches(element)) {
      text = element.attr("href");
    } else if (stylesheets.matches(element)) {
      // The selector does not ask for the href: a stylesheet link without one refers to nothing.
      text = element.attr("href");
      kind = ReferenceKind::kStylesheet;
    } else if (scripts.matches(element)) {
      text = element.attr("src");
      kind = ReferenceKind::kScript;
    } else if (images.matches(element)) {
      text = element.attr("src");
      kind = ReferenceKind::kImage;
    }
    if (!text) continue;
    LinkReference& reference = references_.emplace_back(LinkReference(element, kind, *text));
    if (needs_cleaning(*text)) {
      LinkReference::Cleaning& cleaning = cleanings_.emplace_back();
      cleaning.text = clean_attribute_value(*text);
      cleaning.written = keep(UrlReading(*text, document_base_));
      reference.cleaning_ = &cleaning;
    }
    reference.reading_ = keep(UrlReading(reference.cleaned(), document_base_));
  }
  texts_.shrink_to_fit();
  layouts_.shrink_to_fit();
}

const UrlReading& PageLinks::url(const LinkReference& reference, UrlReading& reading) const {
  rebuild(reference.reading_, reading);
  return reading;
}

const UrlReading& PageLinks::written_url(const LinkReference& reference,
                                         UrlReading& reading) const {
  rebuild(reference.cleaning_ ? reference.cleaning_->written : reference.reading_, reading);
  return reading;
}

LinkReference::KeptReading PageLinks::keep(const UrlReading& reading) {
  LinkReference::KeptReading kept;
  if (const Url* resolved = reading.resolved()) kept.resolved = keep(*resolved);
  if (reading.absolute_is_resolved_) {
    kept.absolute = kept.resolved;
  } else if (reading.absolute_) {
    kept.absolute = keep(*reading.absolute_);
  }
  return kept;
}

// The beginning a URL shares with the base is taken as long as it goes: resolving a relative
// reference keeps a beginning of the base's text and adds what the reference makes, so the
// part kept for each URL is in proportion to its reference, whatever the base's length.
std::uint32_t PageLinks::keep(const Url& url) {
  const std::string_view href = url.href();
  const auto shared = static_cast<std::uint32_t>(shared_length(href, document_base_.href()));
  KeptUrl& kept = urls_.emplace_back();
  kept.layout = keep(url.layout());
  kept.shared = shared;
  kept.own_size = static_cast<std::uint32_t>(href.size() - shared);
  kept.own_start = texts_.size();
  texts_.append(href.substr(shared));
  return static_cast<std::uint32_t>(urls_.size() - 1);
}

std::uint32_t PageLinks::keep(const Url::Layout& layout) {
  // Looking a few layouts back finds the neighbours' at little cost.
  constexpr std::size_t kLookBack = 4;
  const std::size_t first = layouts_.size() > kLookBack ? layouts_.size() - kLookBack : 0;
  for (std::size_t number = layouts_.size(); number > first; --number) {
    if (layouts_[number - 1] == layout) return static_cast<std::uint32_t>(number - 1);
  }
  layouts_.push_back(layout);
  return static_cast<std::uint32_t>(layouts_.size() - 1);
}

void PageLinks::rebuild(const LinkReference::KeptReading& kept, UrlReading& reading) const {
  rebuild(kept.resolved, reading.resolved_);
  reading.absolute_is_resolved_ =
      kept.absolute != LinkReference::kNoUrl && kept.absolute == kept.resolved;
  if (reading.absolute_is_resolved_) {
    reading.absolute_.reset();
  } else {
    rebuild(kept.absolute, reading.absolute_);
  }
}

void PageLinks::rebuild(std::uint32_t number, std::optional<Url>& url) const {
  if (number == LinkReference::kNoUrl) {
    url.reset();
    return;
  }
  const KeptUrl& kept = urls_[number];
  const std::string_view head = document_base_.href().substr(0, kept.shared);
  const std::string_view own = std::string_view(texts_).substr(kept.own_start, kept.own_size);
  if (url) {
    url->assign(head, own, layouts_[kept.layout]);
  } else {
    url = Url::from_layout(head, own, layouts_[kept.layout]);
  }
}

}  // namespace tarvelin
