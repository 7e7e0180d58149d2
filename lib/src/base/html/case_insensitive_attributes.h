// Internal: the attributes whose values HTML's selectors compare ASCII-case-insensitively.
#pragma once

#include <string_view>

namespace tarvelin::base::html::detail {

// True for the lower-case names on the HTML Standard's list ("type", "rel", "media",
// "http-equiv", "charset", "lang", "dir", "method", ...).
bool has_case_insensitive_value(std::string_view lower_name) noexcept;

}  // namespace tarvelin::base::html::detail
