// application/x-www-form-urlencoded: the name-value lists of URL queries and HTML forms.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelin::base {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Splits at "&", then each piece at its first "=" (no "=": the value is empty), reads "+"
// as a space and decodes percent-escapes; bytes that are not UTF-8 become U+FFFD. Empty
// pieces are skipped.
FormPairs parse_form_urlencoded(std::string_view input);

// The inverse: names and values percent-encoded with the form set, spaces as "+", joined
// with "=" and "&".
std::string serialize_form_urlencoded(const FormPairs& pairs);

}  // namespace tarvelin::base
