// Lower-case hexadecimal text of bytes, two digits a byte, no separators: digests, random ids
// and raw certificate values share this one form.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvelin::base {

void append_hex_lower(std::string& out, std::span<const std::uint8_t> bytes);

std::string to_hex_lower(std::span<const std::uint8_t> bytes);
std::string to_hex_lower(std::string_view bytes);

}  // namespace tarvelin::base
