// Collects a page's descriptive metadata (title, description, social tags, host) without
// judging it; the metadata checks read the document themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/html/document.h"
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin {

// The twelve metadata fields of a page, each absent until extraction finds a value.
struct PageMetadata {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::string> hostname;
  std::optional<std::string> sitename;
  std::optional<std::string> date;
  std::optional<std::string> og_title;
  std::optional<std::string> og_description;
  std::optional<std::string> og_image;
  std::optional<std::string> twitter_title;
  std::optional<std::string> twitter_description;
  std::optional<std::string> twitter_image;
};

// Fills `metadata` in place from the page's facts and the page URL text. Never fails.
void extract_page_metadata(PageMetadata& metadata, const PageFacts& facts,
                           std::string_view page_url);

// The trimmed content of the first meta element whose property attribute equals `property`;
// absent when there is none or that first element has no content attribute.
std::optional<std::string> meta_property_content(const base::html::Document& document,
                                                 std::string_view property);

// The same for the name attribute.
std::optional<std::string> meta_name_content(const base::html::Document& document,
                                             std::string_view name);

}  // namespace tarvelin
