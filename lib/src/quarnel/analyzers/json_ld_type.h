// The type of a JSON-LD item, as the metadata and structured-data checks read it.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tarvelin {

// The "@type" member of an object when it is a string, or the first string of an "@type"
// array; null for a value that is no object, has no "@type", or has no string there.
const std::string* json_ld_item_type(const nlohmann::json& item);

}  // namespace tarvelin
