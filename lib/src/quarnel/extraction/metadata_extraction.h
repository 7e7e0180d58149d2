// Collects a page's descriptive metadata (title, description, social tags, host) without
// judging it; the metadata checks read the document themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/html/document.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/page_metadata.h"

namespace tarvelin {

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
