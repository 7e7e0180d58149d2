// Percent-encoding and -decoding with the encode sets of URLs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelin::base {

// The encode sets, each a superset of the one before it except that the query sets and the
// fragment set branch off the C0 control set on their own.
enum class PercentEncodeSet : std::uint8_t {
  c0_control,       // C0 controls and every byte above 0x7E
  fragment,         // + space " < > `
  query,            // C0 control + space " # < >
  special_query,    // query + '
  path,             // query + ? ` { }
  userinfo,         // path + / : ; = @ [ \ ] ^ |
  component,        // userinfo + $ % & + ,
  form_urlencoded,  // component + ! ' ( ) ~
};

// True when `byte` must be written as %XX in the given set. Bytes of multi-byte UTF-8
// sequences (0x80 and above) are in every set.
bool in_percent_encode_set(PercentEncodeSet set, unsigned char byte) noexcept;

// Appends `text` (UTF-8 bytes) to `out`, each byte of the set as %XX with upper-case hex
// digits. With `space_as_plus` a space becomes "+" (form encoding).
void append_percent_encoded(std::string& out, std::string_view text, PercentEncodeSet set,
                            bool space_as_plus = false);

std::string percent_encode(std::string_view text, PercentEncodeSet set, bool space_as_plus = false);

// Replaces each "%" followed by two hex digits with that byte; every other byte, including a
// "%" without two hex digits after it, is kept. The result is bytes and may not be UTF-8.
std::string percent_decode(std::string_view text);

// Whether `text` holds any "%XX" escape that percent_decode would turn into a byte.
bool has_percent_escape(std::string_view text) noexcept;

}  // namespace tarvelin::base
