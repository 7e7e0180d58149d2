/*
 * Fills a page's metadata record from its title element, its meta elements and its URL.
 * extract_page_metadata runs its steps in a fixed order on the one record, and later steps see
 * what earlier ones left: the Open Graph step supplies a title or description only where none is
 * set yet. The two look-ups outside the unnamed namespace each pair a fixed selector with
 * first_meta_content, which compares the attribute value itself. A tag that is absent leaves its
 * field as it was.
 */
#include "quarnel/page/metadata_extraction.h"

#include "base/html/selector.h"
#include "base/unicode.h"
#include "base/url.h"
#include "quarnel/page/text_extraction.h"

namespace tarvelin {
namespace {

using base::html::Document;
using base::html::Element;
using base::html::Selector;

std::string trimmed(std::string_view text) { return std::string(base::trim_white_space(text)); }

// Equivalent to the selector meta[<attribute>="<value>"] (exact, case-sensitive value) but
// with fixed selectors, so no selector is built per look-up.
std::optional<std::string> first_meta_content(const Document& document, const Selector& selector,
                                              std::string_view attribute, std::string_view value) {
  for (const Element& meta : document.select(selector)) {
    if (meta.attr(attribute) != value) continue;
    const std::optional<std::string_view> content = meta.attr("content");
    // The first match decides even without a content attribute: a later element with the same
    // value is not tried. A blank content gives an empty string, which counts as found.
    if (!content) return std::nullopt;
    return trimmed(*content);
  }
  return std::nullopt;
}

void extract_title(PageMetadata& metadata, const Document& document) {
  static const Selector& title = Selector::builtin("title");
  const std::optional<Element> element = document.select_first(title);
  if (!element) return;
  std::string text = trimmed(collect_element_text(*element));
  if (!text.empty()) metadata.title = std::move(text);
}

// The first author or description meta element that carries a content attribute wins.
void extract_meta_names(PageMetadata& metadata, const Document& document) {
  static const Selector& meta = Selector::builtin("meta");
  for (const Element& element : document.select(meta)) {
    const std::optional<std::string_view> name = element.attr("name");
    if (!name) continue;
    // Names match in either letter case here, unlike in first_meta_content: "Author" fills the
    // author field.
    const std::string lowered = base::to_lower(*name);
    std::optional<std::string>* field = nullptr;
    if (lowered == "author") field = &metadata.author;
    if (lowered == "description") field = &metadata.description;
    if (field == nullptr || field->has_value()) continue;
    if (const std::optional<std::string_view> content = element.attr("content")) {
      *field = trimmed(*content);
    }
  }
}

void overwrite_if_found(std::optional<std::string>& field, std::optional<std::string> value) {
  if (value) field = std::move(value);
}

void extract_open_graph(PageMetadata& metadata, const Document& document) {
  overwrite_if_found(metadata.sitename, meta_property_content(document, "og:site_name"));
  overwrite_if_found(metadata.og_title, meta_property_content(document, "og:title"));
  // Only an unset field takes the fallback. A blank title element sets nothing, so og:title "Shop"
  // becomes the title, while a description of "" from a meta element counts as set and keeps
  // og:description out.
  if (!metadata.title) metadata.title = metadata.og_title;
  overwrite_if_found(metadata.og_description, meta_property_content(document, "og:description"));
  if (!metadata.description) metadata.description = metadata.og_description;
  overwrite_if_found(metadata.og_image, meta_property_content(document, "og:image"));
  overwrite_if_found(metadata.date, meta_property_content(document, "article:published_time"));
}

void extract_twitter(PageMetadata& metadata, const Document& document) {
  overwrite_if_found(metadata.twitter_title, meta_name_content(document, "twitter:title"));
  overwrite_if_found(metadata.twitter_description,
                     meta_name_content(document, "twitter:description"));
  std::optional<std::string> image = meta_name_content(document, "twitter:image");
  // The second name is tried only when the first gave nothing; a blank twitter:image is a value
  // and stops the search.
  if (!image) image = meta_name_content(document, "twitter:image:src");
  overwrite_if_found(metadata.twitter_image, std::move(image));
}

void extract_hostname(PageMetadata& metadata, std::string_view page_url) {
  const std::optional<base::Url> url = base::Url::parse(page_url);
  // A URL that does not parse leaves the old hostname, while one that parses without a host clears
  // it.
  if (!url) return;
  if (url->has_host()) {
    metadata.hostname = std::string(url->hostname());
  } else {
    metadata.hostname.reset();
  }
}

}  // namespace

std::optional<std::string> meta_property_content(const Document& document,
                                                 std::string_view property) {
  static const Selector& with_property = Selector::builtin("meta[property]");
  return first_meta_content(document, with_property, "property", property);
}

std::optional<std::string> meta_name_content(const Document& document, std::string_view name) {
  static const Selector& with_name = Selector::builtin("meta[name]");
  return first_meta_content(document, with_name, "name", name);
}

// The names step has to come before Open Graph: it skips fields that have a value, so an
// og:description stored first would keep out the page's own description element.
void extract_page_metadata(PageMetadata& metadata, const Document& document,
                           std::string_view page_url) {
  extract_title(metadata, document);
  extract_meta_names(metadata, document);
  extract_open_graph(metadata, document);
  extract_twitter(metadata, document);
  extract_hostname(metadata, page_url);
}

}  // namespace tarvelin
