// What the words of a typed request say by themselves, read without the library's interpreter:
// whether they negate, whether they hold a given value, which output type they name. The console
// checks a confident reading of the interpreter against them before it acts on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvelin::gui {

// True when a word of the line negates: "not", "no", "never", "without", "cannot", a word that
// ends in "n't" (a typographic apostrophe too), or such a contraction typed without its
// apostrophe ("dont", "isnt"). Words, not substrings: "now", "note" and "know" negate nothing.
bool HoldsNegation(std::string_view line);

// True when the line holds `value` as typed: a number as a run of digits of the same value, any
// other text anywhere in the line, without regard to ASCII case.
bool HoldsValue(std::string_view line, std::string_view value);

// The code of the output type the line names as a word ("json", "html-folder", ...), when it
// names exactly one.
std::optional<std::uint32_t> NamedOutputType(std::string_view line);

}  // namespace tarvelin::gui
