// The HTML templates compiled into the library.
#pragma once

#include <optional>
#include <string_view>

namespace tarvelin::output {

// The built-in text of a recognized template name; none for a name without one.
std::optional<std::string_view> builtin_template_text(std::string_view name) noexcept;

}  // namespace tarvelin::output
