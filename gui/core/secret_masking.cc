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

size_t SkipBlanksAndTabs(std::string_view line, size_t from) {
  while (from < line.size() && IsBlankOrTab(line[from])) ++from;
  return from;
}

// Wider than the "set" row of the command table, which it mirrors: the line begins "set" (any
// case, no word boundary), the option is the word after the first run of blanks or tabs, the
// value what follows the option's run of blanks. A line the command refuses for its extra
// blanks is masked all the same, since it is echoed and remembered before it is refused.
std::optional<SecretSpan> FindSecret(std::string_view line) {
  if (!ToLower(line.substr(0, 3)).starts_with("set")) return std::nullopt;
  const size_t first = FindBlankOrTab(line);
  if (first == std::string_view::npos) return std::nullopt;
  const size_t option_start = SkipBlanksAndTabs(line, first);
  const size_t after_option = FindBlankOrTab(line.substr(option_start));
  if (after_option == std::string_view::npos) return std::nullopt;
  const size_t second = option_start + after_option;
  const std::string option = ToLower(line.substr(option_start, second - option_start));
  for (std::string_view key_option : kKeyOptions) {
    if (option != key_option) continue;
    return SecretSpan{.option_end = second, .value_start = SkipBlanksAndTabs(line, second)};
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
