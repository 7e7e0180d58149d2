// Conversions between C texts at the library boundary and C++ strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::ffi {

// A new malloc'd NUL-terminated copy of `text`, owned by the caller and released with
// free_string(). Returns NULL when `text` holds a NUL byte (it could not cross intact) or
// when memory runs out.
char* to_c_text(std::string_view text) noexcept;

// Borrows a C text argument: nullopt for NULL or for text that is not valid UTF-8.
std::optional<std::string_view> from_c_text(const char* text) noexcept;

}  // namespace tarvelin::ffi
