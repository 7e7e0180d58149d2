#include "core/request_words.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/output_type.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

// Negating words without an apostrophe; contractions with one are found by their ending.
constexpr std::array<std::string_view, 22> kNegations = {
    "not",     "no",     "never", "without", "cannot", "dont",   "doesnt",  "didnt",
    "isnt",    "arent",  "wasnt", "werent",  "cant",   "wont",   "wouldnt", "shouldnt",
    "couldnt", "havent", "hasnt", "hadnt",   "mustnt", "neednt",
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsWordByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || IsDigit(c) || c == '\'' || c == '-' || byte >= 0x80;
}

// The words of the lower-cased line, with the typographic apostrophe read as the plain one.
std::vector<std::string> Words(std::string_view line) {
  constexpr std::string_view kTypographicApostrophe = "\xE2\x80\x99";
  const std::string text = ToLower(line);
  std::vector<std::string> words;
  std::string word;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, kTypographicApostrophe.size(), kTypographicApostrophe) == 0) {
      word += '\'';
      at += kTypographicApostrophe.size() - 1;
    } else if (IsWordByte(text[at])) {
      word += text[at];
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

}  // namespace

bool HoldsNegation(std::string_view line) {
  for (std::string word : Words(line)) {
    // Quotes and dashes around a word are not part of it.
    while (!word.empty() && (word.back() == '\'' || word.back() == '-')) word.pop_back();
    while (!word.empty() && (word.front() == '\'' || word.front() == '-')) word.erase(0, 1);
    if (word.ends_with("n't")) return true;
    if (std::ranges::find(kNegations, word) != kNegations.end()) return true;
  }
  return false;
}

bool HoldsValue(std::string_view line, std::string_view value) {
  if (value.empty()) return false;
  if (!std::ranges::all_of(value, IsDigit)) {
    return ToLower(line).find(ToLower(value)) != std::string::npos;
  }
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && !IsDigit(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && IsDigit(line[end])) ++end;
    if (end > at && WithoutLeadingZeros(line.substr(at, end - at)) == WithoutLeadingZeros(value)) {
      return true;
    }
    at = end;
  }
  return false;
}

std::optional<std::uint32_t> NamedOutputType(std::string_view line) {
  std::optional<std::uint32_t> named;
  for (const std::string& word : Words(line)) {
    // Only a name: the type parser also reads a leading number as a code.
    if (word.empty() || word.front() < 'a' || word.front() > 'z') continue;
    const std::optional<std::uint32_t> code = ParseOutputType(word);
    if (!code) continue;
    if (named && *named != *code) return std::nullopt;
    named = code;
  }
  return named;
}

}  // namespace tarvelin::gui
