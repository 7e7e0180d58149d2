// The JSON form of a page link and its strict readers.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/json/json_read_error.h"
#include "base/json/json_text_writer.h"
#include "quarnel/page_result/link_info.h"

namespace tarvelin {

// An object with "url", "anchor_text", "is_internal", "is_file" in this order.
void serialize_link_info(const LinkInfo& link, JsonTextWriter& writer);

// An object (all four members required, of their types; other members ignored) or an array of
// exactly the four values in field order. Fails with "missing field `url`", "invalid type:
// integer `1`, expected a string", "invalid length 3, expected struct LinkInfo with 4
// elements", "invalid length 5, expected fewer elements in array", or "invalid type: ...,
// expected struct LinkInfo".
JsonReadResult<LinkInfo> link_info_from_value(const nlohmann::json& value);

// The same from JSON text, where a known member met twice fails as well ("duplicate field
// `url`") and a fifth array element fails as trailing characters.
JsonReadResult<LinkInfo> read_link_info(std::string_view text);

}  // namespace tarvelin
