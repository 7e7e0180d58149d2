/*
 * Translates between output type codes and names through one table in which a row's position is
 * its code, so moving a row changes what a number means.
 */
#include "core/output_type.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

struct OutputTypeNames {
  std::string_view name;
  std::string_view other;  // also accepted; empty when there is none
};

constexpr std::array<OutputTypeNames, 10> kOutputTypes = {{
    {"json", ""},
    {"jsonl", ""},
    {"xml", ""},
    {"csv", ""},
    {"csv-flat", "csvflat"},
    {"html-folder", "htmlfolder"},
    {"json-files", "jsonfiles"},
    {"sitemap", ""},
    {"topic-cluster", "topiccluster"},
    {"broken-links", "brokenlinks"},
}};

}  // namespace

std::string OutputTypeName(std::uint32_t code) {
  if (code >= kOutputTypes.size()) return "Unknown";
  return std::string(kOutputTypes[code].name);
}

// Names are tried before numbers: "CSV-Flat", "csvflat" and "4" all give 4.
std::optional<std::uint32_t> ParseOutputType(std::string_view text) {
  const std::string lower = ToLower(text);
  for (std::uint32_t code = 0; code < kOutputTypes.size(); ++code) {
    const OutputTypeNames& names = kOutputTypes[code];
    // Without the test for an empty second name, empty text would match the first row and give 0.
    if (lower == names.name || (!names.other.empty() && lower == names.other)) return code;
  }
  const std::string digits(text);
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(digits.c_str(), &end, 10);
  if (end == digits.c_str() || errno == ERANGE || number < INT_MIN || number > INT_MAX) {
    return std::nullopt;
  }
  // 9 is the last valid code; 10 and -1 give none.
  if (number < 0 || number >= static_cast<long>(kOutputTypes.size())) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

}  // namespace tarvelin::gui
