// The view of a stored page result that holds its internal links alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json/json_read_error.h"

namespace tarvelin {

struct PageOutputInternalLinks {
  std::vector<std::string> internal_links;

  friend bool operator==(const PageOutputInternalLinks&, const PageOutputInternalLinks&) = default;
};

// An object whose "internal_links" member (required) is an array of strings, every other
// member ignored, so a whole stored page result reads this way; or an array holding exactly
// that list. Fails with "missing field `internal_links`", "invalid type: ..., expected a
// sequence" / "a string", "invalid length 0, expected struct PageOutputInternalLinks with 1
// element", "invalid length 2, expected fewer elements in array", or "invalid type: ...,
// expected struct PageOutputInternalLinks".
JsonReadResult<PageOutputInternalLinks> page_output_internal_links_from_value(
    const nlohmann::json& value);

// The same straight from JSON text, skipping the rest of the page result without building it;
// a second "internal_links" fails ("duplicate field `internal_links`"), a second array element
// as trailing characters.
JsonReadResult<PageOutputInternalLinks> read_page_output_internal_links(std::string_view text);

}  // namespace tarvelin
