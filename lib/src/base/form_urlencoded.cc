/*
 * Converts between form-encoded text and a list of decoded name-value pairs, keeping order and
 * duplicates. Names and values are decoded only after the split, so an escaped "&" or "=" stays
 * data.
 */
#include "base/form_urlencoded.h"

#include <algorithm>

#include "base/percent_encode.h"
#include "base/utf8.h"

namespace tarvelin::base {
namespace {

std::string decode_part(std::string_view part) {
  std::string plus_as_space(part);
  // Done before percent-decoding, so that "%2B" still ends up as a real plus: "a+b%2Bc" becomes "a
  // b+c".
  std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
  std::string decoded = percent_decode(plus_as_space);
  if (!is_valid_utf8(decoded)) decoded = utf8_lossy(decoded);
  return decoded;
}

}  // namespace

FormPairs parse_form_urlencoded(std::string_view input) {
  FormPairs pairs;
  std::size_t start = 0;
  // The bound is inclusive: find() accepts a start at the very end, and end + 1 then ends the
  // loop.
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      const std::string_view name = piece.substr(0, eq);
      const std::string_view value =
          eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      pairs.emplace_back(decode_part(name), decode_part(value));
    }
    start = end + 1;
  }
  return pairs;
}

std::string serialize_form_urlencoded(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Every pair writes at least "=", so out is empty only before the first one.
    if (!out.empty()) out.push_back('&');
    append_percent_encoded(out, name, PercentEncodeSet::form_urlencoded, true);
    out.push_back('=');
    append_percent_encoded(out, value, PercentEncodeSet::form_urlencoded, true);
  }
  return out;
}

}  // namespace tarvelin::base
