// What the graph nodes show of a stored page, read from its stored HTML: the title, the meta
// description and the social image. Attribute values in the selectors compare exactly, letter
// case included, and only the first matching element counts.
#pragma once

#include <optional>
#include <string>

#include "base/html/document.h"
#include "quarnel/storage/page_record.h"

namespace tarvelin::output {

// The text of the first <title>, trimmed of Unicode white space; none when missing or empty.
std::optional<std::string> extract_page_title(const base::html::Document& document);
std::optional<std::string> extract_page_title(const storage::PageRecord& page);

// The trimmed "content" of the first meta[name="description"]; none when that element is
// missing, has no content or an empty one.
std::optional<std::string> extract_meta_description(const base::html::Document& document);
std::optional<std::string> extract_meta_description(const storage::PageRecord& page);

// The trimmed "content" of the first meta[property="og:image"], else of the first
// meta[name="twitter:image"], as written (a relative reference stays relative).
std::optional<std::string> extract_meta_image(const base::html::Document& document);
std::optional<std::string> extract_meta_image(const storage::PageRecord& page);

}  // namespace tarvelin::output
