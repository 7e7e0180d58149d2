#include "quarnel/nl_commands/nl_value_extractors.h"

#include "base/contains.h"
#include "base/number.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/nl_commands/bare_domain.h"

namespace tarvelin::nl_commands {

// The remaining patterns run in time linear in the text on the regex engine: each of their
// repeated parts follows a fixed word or is bounded, so no run of text is read from more than a
// few starts. The bare domain is the exception and has a scan of its own.
std::optional<std::string> extract_url(std::string_view text) {
  static const base::Regex& with_scheme = base::Regex::builtin(R"(https?://[\w\-\./:%#\?=&~]+)");
  const std::optional<base::Utf8View> checked = base::Utf8View::checked(text);
  if (!checked) return std::nullopt;
  if (auto found = with_scheme.find(*checked)) return std::string(found->text);
  if (auto found = find_bare_domain(text, true)) return std::string(*found);
  return std::nullopt;
}

std::optional<std::uint32_t> extract_number(std::string_view text) {
  static const base::Regex& digits = base::Regex::builtin(R"((\d{1,5}))");
  const auto found = digits.find(text);
  if (!found) return std::nullopt;
  return base::parse_strict_u32(found->text);
}

std::optional<PerformanceValue> extract_performance_value(std::string_view text) {
  static const base::Regex& number_with_unit = base::Regex::builtin(
      R"((?i)\b(\d{1,5})\s*(ms|msec|millisecond|milliseconds|s|sec|secs|second|seconds|%)?\b)");
  const auto groups = number_with_unit.captures(text);
  if (!groups) return std::nullopt;
  const auto value = base::parse_strict_u32(groups->group(1)->text);
  if (!value) return std::nullopt;
  PerformanceValue found{*value, std::nullopt};
  if (const auto unit = groups->group(2)) found.unit = base::to_lower(unit->text);
  return found;
}

const base::Regex& model_id_pattern() {
  static const base::Regex& pattern = base::Regex::builtin(R"(\b([a-z]+(?:-[a-z0-9]+){1,6})\b)");
  return pattern;
}

std::optional<std::string> find_model_id_candidate(std::string_view lower_text,
                                                   const base::Regex& pattern) {
  const std::optional<base::Utf8View> checked = base::Utf8View::checked(lower_text);
  if (!checked) return std::nullopt;
  // Match by match, so that a long text of hyphenated words is not first collected whole.
  std::size_t start = 0;
  while (const auto groups = pattern.captures(*checked, start)) {
    start = groups->whole().end;
    const auto candidate = groups->group(1);
    if (!candidate) continue;
    for (std::string_view family : {"gpt", "claude", "gemini", "deepseek"}) {
      if (base::contains(candidate->text, family)) return std::string(candidate->text);
    }
  }
  return std::nullopt;
}

}  // namespace tarvelin::nl_commands
