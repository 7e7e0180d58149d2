// The Chrome UX Report key a crawl uses for its field data.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// The configured key with surrounding white space removed when that is not empty; else the
// value of the environment variable `variable`, trimmed the same way, when it is set, is UTF-8
// and is not empty after trimming; else none.
std::optional<std::string> resolve_crux_api_key(const std::optional<std::string>& configured,
                                                std::string_view variable);

}  // namespace tarvelin
