/*
 * Picks the key for field-data requests from the configured text or, failing that, the
 * environment, passing both through the same trimming so that a blank value counts as absent.
 */
#include "crawl_logic/crawl_run_crux_key.h"

#include "base/env.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin {
namespace {

std::optional<std::string> non_blank(std::string_view text) {
  const std::string_view trimmed = base::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::optional<std::string> resolve_crux_api_key(const std::optional<std::string>& configured,
                                                std::string_view variable) {
  if (configured) {
    if (std::optional<std::string> key = non_blank(*configured)) return key;
  }
  // Also reached when a configured key is only white space: "  " trims to nothing, so the variable
  // still gets its chance.
  const std::optional<std::string> value = base::env_get(variable);
  if (!value || !base::is_valid_utf8(*value)) return std::nullopt;
  return non_blank(*value);
}

}  // namespace tarvelin
