#include "core/secret_masking.h"

#include <array>
#include <optional>

#include "core/command_arguments.h"
#include "core/shown_text.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

constexpr std::array<std::string_view, 4> kKeyOptions = {"anthropic-api-key", "deepseek-api-key",
                                                         "openai-api-key", "gemini-api-key"};

struct SecretSpan {
  size_t option_end;   // where the option name ends
  size_t value_start;  // where the key begins
};

// Mirrors the "set" row of the command table: the line begins "set" (any case, no word
// boundary), the option follows the first blank or tab, the value the option's first blank or
// tab.
std::optional<SecretSpan> FindSecret(std::string_view line) {
  if (!ToLower(line.substr(0, 3)).starts_with("set")) return std::nullopt;
  const size_t first = FindBlankOrTab(line);
  if (first == std::string_view::npos) return std::nullopt;
  const size_t after_option = FindBlankOrTab(line.substr(first + 1));
  if (after_option == std::string_view::npos) return std::nullopt;
  const size_t second = first + 1 + after_option;
  const std::string option = ToLower(Trim(line.substr(first + 1, second - first - 1)));
  for (std::string_view key_option : kKeyOptions) {
    if (option != key_option) continue;
    size_t value = second;
    while (value < line.size() && IsBlankOrTab(line[value])) ++value;
    return SecretSpan{.option_end = second, .value_start = value};
  }
  return std::nullopt;
}

}  // namespace

std::string MaskSecretValue(std::string_view shown_line) {
  const std::optional<SecretSpan> secret = FindSecret(shown_line);
  if (!secret || secret->value_start >= shown_line.size()) return std::string(shown_line);
  return std::string(shown_line.substr(0, secret->value_start)) + "***";
}

std::string WithoutSecretValue(std::string_view line) {
  // Found in the line as the console will read it, so that a key typed after a blank of another
  // script, or with an invisible character in the option's name, is kept out too.
  const std::string shown = ShownLine(line);
  const std::optional<SecretSpan> secret = FindSecret(shown);
  if (!secret) return std::string(line);
  return shown.substr(0, secret->option_end);
}

}  // namespace tarvelin::gui
