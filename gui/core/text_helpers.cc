#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

bool IsHttpUrl(std::string_view text) {
  const std::string lower = ToLower(text);
  return std::string_view(lower).starts_with("http://") ||
         std::string_view(lower).starts_with("https://");
}

}  // namespace tarvelin::gui
