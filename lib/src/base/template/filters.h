// The filters of the template language: default, length, round, replace, truncate and safe,
// with the arguments and results of their Jinja namesakes, except that default also replaces
// null.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "base/template/value.h"

namespace tarvelin::base::tmpl {

struct FilterSettings {
  bool autoescape = false;
  // No text a filter makes may be longer than this.
  std::size_t max_text_bytes = 0;
};

// Applies the filter `name` (one of the six) to `subject` with `args`. Throws TemplateFailure
// (without a line) for a wrong argument count or type, or a result over the text limit.
Value apply_filter(std::string_view name, const Value& subject, std::span<const Value> args,
                   const FilterSettings& settings);

}  // namespace tarvelin::base::tmpl
