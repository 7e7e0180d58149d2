// Values picked out of a free-text request or question: an address, a count, a number with a
// unit, an AI model name. Each finds the first occurrence only, or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/regex.h"

namespace tarvelin::nl_commands {

// The first http(s) URL in the text, else the first bare domain with an optional path
// ("shop.test", "report.json", "Example.com/blog"), copied unchanged.
std::optional<std::string> extract_url(std::string_view text);

// The first run of one to five digits anywhere, even inside a word or an address ("gpt4"
// gives 4); none when that run is not ASCII digits.
std::optional<std::uint32_t> extract_number(std::string_view text);

struct PerformanceValue {
  std::uint32_t value = 0;
  // Lower-cased: "ms", "msec", "millisecond", "milliseconds", "s", "sec", "secs", "second",
  // "seconds" or "%".
  std::optional<std::string> unit;

  friend bool operator==(const PerformanceValue&, const PerformanceValue&) = default;
};

// The first whole number of one to five digits with the unit that directly follows it, if any.
std::optional<PerformanceValue> extract_performance_value(std::string_view text);

// The pattern of model names: lower-case words joined by hyphens ("claude-3-opus").
const base::Regex& model_id_pattern();

// The first match of `pattern` (which matches no empty text) in the lower-cased text whose
// group 1 names a known model family ("gpt", "claude", "gemini" or "deepseek"); dots end a
// match, so "gemini-1.5-pro" gives "gemini-1".
std::optional<std::string> find_model_id_candidate(std::string_view lower_text,
                                                   const base::Regex& pattern);

}  // namespace tarvelin::nl_commands
