/*
 * Finds a page's title, description and social image by taking the first element that matches a
 * fixed selector and trimming its text or "content". The overloads for a stored page parse its
 * HTML on each call, so a caller that needs several values should parse once and use the Document
 * overloads.
 */
#include "quarnel/output/generators/page_metadata.h"

#include <string_view>

#include "base/unicode.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin::output {
namespace {

using base::html::Document;
using base::html::Selector;

// Text of white space only gives none, the same result as a missing element, so callers have one
// case to handle.
std::optional<std::string> non_empty_trimmed(std::string_view text) {
  const std::string_view trimmed = base::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The trimmed content of the first element matching `selector`; later matches are not read.
std::optional<std::string> first_meta_content(const Document& document, const Selector& selector) {
  const auto element = document.select_first(selector);
  if (!element) return std::nullopt;
  const auto content = element->attr("content");
  if (!content) return std::nullopt;
  return non_empty_trimmed(*content);
}

}  // namespace

std::optional<std::string> extract_page_title(const Document& document) {
  // The static reference is set on the first call, so the selector is looked up once and not for
  // each page.
  static const Selector& kTitle = Selector::builtin("title");
  const auto title = document.select_first(kTitle);
  if (!title) return std::nullopt;
  return non_empty_trimmed(collect_element_text(*title));
}

std::optional<std::string> extract_meta_description(const Document& document) {
  static const Selector& kDescription = Selector::builtin("meta[name=\"description\"]");
  return first_meta_content(document, kDescription);
}

std::optional<std::string> extract_meta_image(const Document& document) {
  static const Selector& kOgImage = Selector::builtin("meta[property=\"og:image\"]");
  static const Selector& kTwitterImage = Selector::builtin("meta[name=\"twitter:image\"]");
  // An og:image element with missing or blank content also falls through to the Twitter image, but
  // a second og:image element is not tried.
  if (auto image = first_meta_content(document, kOgImage)) return image;
  return first_meta_content(document, kTwitterImage);
}

std::optional<std::string> extract_page_title(const storage::PageRecord& page) {
  return extract_page_title(Document::parse(page.html_content));
}

std::optional<std::string> extract_meta_description(const storage::PageRecord& page) {
  return extract_meta_description(Document::parse(page.html_content));
}

std::optional<std::string> extract_meta_image(const storage::PageRecord& page) {
  return extract_meta_image(Document::parse(page.html_content));
}

}  // namespace tarvelin::output
