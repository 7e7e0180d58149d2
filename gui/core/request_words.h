// What the words of a typed request say by themselves, read without the library's interpreter:
// whether they negate, ask or refuse, whether they hold a given value, whether they are a given
// sample's wording, which output type they name. The console checks a confident reading of the
// interpreter against them before it acts on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvelin::gui {

// True when a word of the line negates: "not", "no", "never", "without", "cannot", a word that
// ends in "n't" with any mark typed for its apostrophe ("don't", "don´t", "don`t", "donʼt",
// "don’t", "don′t", and "do n't"), or such a contraction typed without one ("dont", "isnt").
// Words, not substrings: "now", "note" and "know" negate nothing.
bool HoldsNegation(std::string_view line);

// True when the line asks or refuses rather than requests: it holds a question mark, or opens
// with a word that asks ("is", "does", "why", ...), or holds a word that undoes or refuses
// ("stop", "avoid", "cancel", "delete", "remove", "undo", "nope", ...) in any of its forms
// ("stops", "stopped", "stopping"), as a word: "stopwatch" and "skipper" refuse nothing.
bool AsksOrRefuses(std::string_view line);

// True when the line holds `value` as typed: a number as a whole number of the same value
// written as an amount, that is neither part of a decimal ("2.5", "1,000") nor a proportion (a
// number with "%", "percent", "times" or "x", as in "4x", "4 x" and "4 times", or after "factor
// of"); any other text anywhere in the line, without regard to ASCII case.
bool HoldsValue(std::string_view line, std::string_view value);

// True when the line is `sample` in the sample's own words: ASCII case, runs of blanks, closing
// punctuation (. ! , ; :) and a leading or trailing "please" aside.
bool IsWordedAs(std::string_view line, std::string_view sample);

// The code of the output type the line names as a word ("json", "html-folder", ...), when it
// names exactly one.
std::optional<std::uint32_t> NamedOutputType(std::string_view line);

}  // namespace tarvelin::gui
