// What the words of a typed request say by themselves, read without the library's interpreter:
// whether they negate or ask, whether they hold a given value, whether they are a given sample's
// wording, which output type they name, and whether every one of them is a word that a request of
// its kind is written with. The console checks a confident reading of the interpreter against
// them before it acts on it. Each reads a line as the screen shows it (ShownText): ASCII blanks
// only, and no invisible characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/request_kind.h"

namespace tarvelin::gui {

// True when a word of the line negates: "not", "no", "never", "without", "cannot", a word that
// ends in "n't" with any mark typed for its apostrophe ("don't", "don´t", "don`t", "donʼt",
// "don’t", "don′t", and "do n't"), or such a contraction typed without one ("dont", "isnt").
// Words, not substrings: "now", "note" and "know" negate nothing.
bool HoldsNegation(std::string_view line);

// True when a word of the line is a verb that refuses or undoes what it is said of ("stop",
// "avoid", "cancel", "skip", "undo", "delete", ...), in any inflection ("stopped", "cancelling"):
// a request that holds one is not to be made. Words, not substrings: "stopwatch" refuses nothing.
bool HoldsRefusal(std::string_view line);

// True when the line holds a question mark: the ASCII one, the inverted or the full-width one.
bool HoldsQuestionMark(std::string_view line);

// True when the line opens as a question: its first word is a question word ("how", "what",
// "which", "why", "where", "when", "who", ...) or a verb a question begins with ("is", "are",
// "do", "does", "did", "can", "could", "should", "would", "will", "have", ..., also negated:
// "isn't", "can't"). "Don't" and "do not" open a request, not a question.
bool OpensAsQuestion(std::string_view line);

// True when the line holds `value` as typed: a number as a plain amount of the same value (see
// below), with or without letters after it ("500ms"); any other text anywhere in the line,
// without regard to ASCII case.
//
// A plain amount is a whole number that stands alone: a blank or the line's start before it, and
// after it a blank, the line's end, closing punctuation (. , ! ; :) or letters joined to it, as a
// unit is ("500ms"), so a number with a sign or any other mark joined to it ("-8", "+8") is none.
// It is neither part of a decimal or grouped number ("2.5", "1,000") nor a proportion (with "%",
// "percent", "times" or "x" after it, as in "4x", "4 x" and "4 times", after "factor" or "factor
// of", or joined to a word by a hyphen, as in "4-fold"), nor an amount to add (beside "more",
// "extra", "additional", "fewer" or "less", or after "another", "by" or "plus", as in "8 more
// workers" and "by 8 workers").
bool HoldsValue(std::string_view line, std::string_view value);

// True when the line is `sample` in the sample's own words: ASCII case, runs of blanks, closing
// punctuation (. ! , ; :) and a leading or trailing "please" aside.
bool IsWordedAs(std::string_view line, std::string_view sample);

// The code of the output type the line names as a word ("json", "html-folder", ...), when it
// names exactly one.
std::optional<std::uint32_t> NamedOutputType(std::string_view line);

// True when the line names a request of `kind` that sets `values`: it holds a word of the kind
// that says what is asked ("crawl", "audit", "workers", "delay", "model", "export", ...) or, for
// a crawl and a model choice, the address or model name it sets, typed as it is written (see
// below). Courtesy words and the words a request is about ("site", "pages", "this") name none, so
// "please" or "site pages" is no request.
bool NamesRequest(std::string_view line, RequestKind kind, const std::vector<std::string>& values);

// True when every word of the line is accounted for as a word of a request of `kind` that
// resembles the interpreter's sample request `sample` and sets `values`: a word of the sample, of
// the kind's own short vocabulary or of a few courtesy words ("please", "the", "now", ...), or a
// value. A value that is a number accounts for a plain amount of it, with a unit that the kind's
// setting takes (milliseconds for the delay); any other value for its words in a row, with the
// same marks between them as the value ("gpt-4o", "https://shop.test/a"). Words that only spell
// a value are not it, so a value the interpreter fills in by itself ("https://example.com" for a
// crawl that names no address) accounts for no "https example com". Any other word, a word in
// another script or another number leaves the line unaccounted for, so a request is carried out
// only in words the console knows.
bool IsWithinRequestWords(std::string_view line, RequestKind kind, std::string_view sample,
                          const std::vector<std::string>& values);

}  // namespace tarvelin::gui
