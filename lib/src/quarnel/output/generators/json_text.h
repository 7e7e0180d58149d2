// JSON reading and writing shared by the JSON-based writers. Only writer sources include it, so
// the JSON library stays out of the widely read headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quarnel/output/output_status.h"

namespace tarvelin::output {

// Objects of nlohmann::json keep their members in ascending byte order of the names, which is
// the order every page document shows.
using Json = nlohmann::json;

inline constexpr int kPrettyIndent = 2;
inline constexpr int kCompact = -1;

// A stored output text parsed as one JSON value (surrounding white space allowed), or nothing
// when it does not parse.
inline std::optional<Json> parse_output(std::string_view text) {
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Serialises `value` (non-ASCII characters as they are) into `out`; the writer's error when a
// text in it is not UTF-8.
template <typename J>
OutputStatus dump_json(const J& value, int indent, std::string& out) {
  try {
    out = value.dump(indent, ' ', /*ensure_ascii=*/false);
    return OutputStatus::success();
  } catch (const nlohmann::json::exception& error) {
    return OutputStatus::failure(error.what());
  }
}

}  // namespace tarvelin::output
