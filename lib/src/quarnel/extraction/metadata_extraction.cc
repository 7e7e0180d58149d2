/*
 * Fills a PageMetadata from the title element, the meta elements and the page URL. The meta
 * elements are selected once and handed to the steps that scan them. The order of the steps
 * matters: Open Graph fills title and description only where the title element and the named metas
 * left them absent. A value that is not found leaves its field as it was, so what the caller
 * already stored there can survive; only a URL without a host clears one.
 */
#include "quarnel/extraction/metadata_extraction.h"

#include <vector>

#include "base/html/selector.h"
#include "base/unicode.h"
#include "base/url.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin {
namespace {

using base::html::Document;
using base::html::Element;
using base::html::Selector;

std::string trimmed(std::string_view text) { return std::string(base::trim_white_space(text)); }

const Selector& meta_selector() {
  static const Selector& meta = Selector::builtin("meta");
  return meta;
}

// Every meta element of the page, gathered once for all the look-ups of one extraction.
std::vector<Element> meta_elements(const Document& document) {
  return document.select(meta_selector());
}

// The first meta element whose attribute equals the value exactly (as the selector
// meta[<attribute>="<value>"] finds it): its trimmed content, or absent without one.
std::optional<std::string> first_meta_content(const std::vector<Element>& metas,
                                              std::string_view attribute, std::string_view value) {
  for (const Element& meta : metas) {
    // An absent attribute differs from every value, even an empty one, so metas without it are
    // passed over.
    if (meta.attr(attribute) != value) continue;
    const std::optional<std::string_view> content = meta.attr("content");
    // The first match decides even without content; a later meta with the same key is not
    // consulted.
    if (!content) return std::nullopt;
    return trimmed(*content);
  }
  return std::nullopt;
}

std::optional<std::string> property_content(const std::vector<Element>& metas,
                                            std::string_view property) {
  return first_meta_content(metas, "property", property);
}

std::optional<std::string> name_content(const std::vector<Element>& metas, std::string_view name) {
  return first_meta_content(metas, "name", name);
}

void extract_title(PageMetadata& metadata, const PageFacts& facts) {
  static const Selector& title = Selector::builtin("title");
  const std::optional<Element> element = facts.select_first(title);
  if (!element) return;
  std::string text = trimmed(collect_element_text(*element));
  // A blank title counts as none, which lets og:title stand in for it later.
  if (!text.empty()) metadata.title = std::move(text);
}

// The first author or description meta element that carries a content attribute wins.
void extract_meta_names(PageMetadata& metadata, const std::vector<Element>& metas) {
  for (const Element& element : metas) {
    const std::optional<std::string_view> name = element.attr("name");
    if (!name) continue;
    // Names match in any case here, so "Author" counts, while first_meta_content compares exactly.
    const std::string lowered = base::to_lower(*name);
    std::optional<std::string>* field = nullptr;
    if (lowered == "author") field = &metadata.author;
    if (lowered == "description") field = &metadata.description;
    // An empty string is a value too: a first description with blank content blocks later ones,
    // and og:description as well.
    if (field == nullptr || field->has_value()) continue;
    if (const std::optional<std::string_view> content = element.attr("content")) {
      *field = trimmed(*content);
    }
  }
}

// Absent keeps the field; present replaces it, even when the new text is empty.
void overwrite_if_found(std::optional<std::string>& field, std::optional<std::string> value) {
  if (value) field = std::move(value);
}

void extract_open_graph(PageMetadata& metadata, const std::vector<Element>& metas) {
  overwrite_if_found(metadata.sitename, property_content(metas, "og:site_name"));
  overwrite_if_found(metadata.og_title, property_content(metas, "og:title"));
  // Must follow the og_title look-up above, whose result it copies.
  if (!metadata.title) metadata.title = metadata.og_title;
  overwrite_if_found(metadata.og_description, property_content(metas, "og:description"));
  if (!metadata.description) metadata.description = metadata.og_description;
  overwrite_if_found(metadata.og_image, property_content(metas, "og:image"));
  overwrite_if_found(metadata.date, property_content(metas, "article:published_time"));
}

void extract_twitter(PageMetadata& metadata, const std::vector<Element>& metas) {
  overwrite_if_found(metadata.twitter_title, name_content(metas, "twitter:title"));
  overwrite_if_found(metadata.twitter_description, name_content(metas, "twitter:description"));
  std::optional<std::string> image = name_content(metas, "twitter:image");
  // Reached when twitter:image is missing or its first match has no content attribute; blank
  // content there still wins.
  if (!image) image = name_content(metas, "twitter:image:src");
  overwrite_if_found(metadata.twitter_image, std::move(image));
}

void extract_hostname(PageMetadata& metadata, std::string_view page_url) {
  const std::optional<base::Url> url = base::Url::parse(page_url);
  // An unparsable URL keeps the earlier hostname, whereas one that parses without a host resets it
  // below.
  if (!url) return;
  if (url->has_host()) {
    metadata.hostname = std::string(url->hostname());
  } else {
    metadata.hostname.reset();
  }
}

}  // namespace

// Selects the metas anew on each call, so several look-ups on one page repeat that work.
std::optional<std::string> meta_property_content(const Document& document,
                                                 std::string_view property) {
  return property_content(meta_elements(document), property);
}

std::optional<std::string> meta_name_content(const Document& document, std::string_view name) {
  return name_content(meta_elements(document), name);
}

void extract_page_metadata(PageMetadata& metadata, const PageFacts& facts,
                           std::string_view page_url) {
  const std::vector<Element> metas = facts.select(meta_selector());
  extract_title(metadata, facts);
  extract_meta_names(metadata, metas);
  extract_open_graph(metadata, metas);
  extract_twitter(metadata, metas);
  extract_hostname(metadata, page_url);
}

}  // namespace tarvelin
