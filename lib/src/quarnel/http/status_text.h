// Status codes in words: the standard reason phrases of HTTP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::http {

// The standard reason phrase of `status` ("Too Many Requests" for 429); none for a code
// without one.
std::optional<std::string_view> reason_phrase(std::uint16_t status) noexcept;

// The code, a blank and its reason phrase ("429 Too Many Requests"), or "<unknown status
// code>" in place of the phrase.
std::string status_text(std::uint16_t status);

}  // namespace tarvelin::http
