/*
 * Maps each setting's name to the way its typed value reaches an AppConfig. A number row carries a
 * function that parses, checks the range and stores. The other rows carry pointers to AppConfig
 * members, so the code that looks a row up has to do the storing, going by the row's kind.
 * FindOption gives the row for a name, and ReadBoolean turns a typed word into a truth value. The
 * number functions write to the config only after every check has passed, so a refused value
 * leaves the old setting in place.
 */
#include "core/option_table.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

// A decimal number from the start of the value: leading white space and one sign allowed,
// anything after the digits ignored; none without a digit or beyond a long's range.
std::optional<long long> ReadSigned(std::string_view value) {
  // The copy supplies the terminating zero that strtoll needs, which a string_view does not
  // promise.
  const std::string text(value);
  char* end = nullptr;
  // A successful strtoll leaves errno alone, so an ERANGE left by an earlier call would make a
  // good number look out of range.
  errno = 0;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  // When no digits are found, end stays at the start of the text. On overflow strtoll returns the
  // nearest limit, which only errno tells apart from that number really typed.
  if (end == text.c_str() || errno == ERANGE) return std::nullopt;
  return number;
}

// As ReadSigned for an unsigned 64-bit number; a minus sign negates it modulo 2^64.
std::optional<unsigned long long> ReadUnsigned(std::string_view value) {
  const std::string text(value);
  char* end = nullptr;
  errno = 0;
  // A leading minus raises no error here: "-1" comes back as 18446744073709551615, so callers must
  // deal with the sign or the size themselves.
  const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE) return std::nullopt;
  return number;
}

// Narrows ReadSigned's result only after checking it fits. With a 32-bit int, "3000000000" is read
// as a number but gives none here, where a bare cast would change its value.
std::optional<int> ReadInt(std::string_view value) {
  const std::optional<long long> number = ReadSigned(value);
  if (!number || *number < INT_MIN || *number > INT_MAX) return std::nullopt;
  return static_cast<int>(*number);
}

// Reads through a signed int so that "-1" stays negative and fails the lower bound. The cast to
// unsigned then only sees 1 to 1024 and cannot wrap.
bool StoreConcurrentRequests(AppConfig& config, std::string_view value) {
  const std::optional<int> number = ReadInt(value);
  if (!number || *number < 1 || *number > 1024) return false;
  config.concurrent_requests = static_cast<std::uint32_t>(*number);
  return true;
}

// Zero is accepted. The upper bound also stops small negatives: "-5" wraps to 2^64 - 5, far above
// 1000.
bool StoreRateLimit(AppConfig& config, std::string_view value) {
  const std::optional<unsigned long long> number = ReadUnsigned(value);
  if (!number || *number > 1000) return false;
  config.rate_limit = *number;
  return true;
}

// There is no upper bound to catch a wrapped negative, so the sign is looked for before parsing;
// otherwise "-1" would be stored as 18446744073709551615 pages.
bool StoreMaxPages(AppConfig& config, std::string_view value) {
  // Skips the white space strtoull would skip, so that " -3" is refused just as "-3" is.
  const size_t sign = value.find_first_not_of(" \t\n\v\f\r");
  if (sign != std::string_view::npos && value[sign] == '-') return false;
  const std::optional<unsigned long long> number = ReadUnsigned(value);
  if (!number || *number < 1) return false;
  config.max_pages = *number;
  return true;
}

// The upper limit is that of int, enforced by ReadInt; zero and negatives are refused here.
bool StoreQueryLimit(AppConfig& config, std::string_view value) {
  const std::optional<int> number = ReadInt(value);
  if (!number || *number < 1) return false;
  config.query_limit = *number;
  return true;
}

// In the order the names are compared.
const std::array<OptionRow, 29> kOptionRows = {{
    {.name = "concurrent-requests",
     .kind = OptionKind::kNumber,
     .store_number = StoreConcurrentRequests,
     .error = "Invalid value for concurrent-requests. Must be an integer between 1 and 1024.\n\n"},
    {.name = "rate-limit",
     .kind = OptionKind::kNumber,
     .store_number = StoreRateLimit,
     .error = "Invalid value for rate-limit. Must be an integer between 0 and 1000.\n\n"},
    {.name = "url", .kind = OptionKind::kText, .text = &AppConfig::url},
    {.name = "output-dir", .kind = OptionKind::kPath, .text = &AppConfig::output_dir},
    {.name = "log-file", .kind = OptionKind::kPath, .text = &AppConfig::log_file},
    {.name = "spa",
     .kind = OptionKind::kBoolean,
     .flag = &AppConfig::spa,
     .error = "Invalid value for spa. Must be true or false.\n\n"},
    {.name = "locale", .kind = OptionKind::kText, .text = &AppConfig::locale},
    {.name = "user-agent", .kind = OptionKind::kText, .text = &AppConfig::user_agent},
    {.name = "max-pages",
     .kind = OptionKind::kNumber,
     .store_number = StoreMaxPages,
     .error = "Invalid value for max_pages. Must be a positive integer.\n\n"},
    {.name = "anthropic-api-key",
     .kind = OptionKind::kKey,
     .text = &AppConfig::anthropic_api_key,
     .flag = &AppConfig::use_anthropic_analyzer},
    {.name = "anthropic-model", .kind = OptionKind::kText, .text = &AppConfig::anthropic_model},
    {.name = "anthropic-prompt", .kind = OptionKind::kPrompt, .text = &AppConfig::anthropic_prompt},
    {.name = "deepseek-api-key",
     .kind = OptionKind::kKey,
     .text = &AppConfig::deepseek_api_key,
     .flag = &AppConfig::use_deepseek_analyzer},
    {.name = "deepseek-model", .kind = OptionKind::kText, .text = &AppConfig::deepseek_model},
    {.name = "deepseek-prompt", .kind = OptionKind::kPrompt, .text = &AppConfig::deepseek_prompt},
    {.name = "openai-api-key",
     .kind = OptionKind::kKey,
     .text = &AppConfig::openai_api_key,
     .flag = &AppConfig::use_openai_analyzer},
    {.name = "openai-model", .kind = OptionKind::kText, .text = &AppConfig::openai_model},
    {.name = "openai-prompt", .kind = OptionKind::kPrompt, .text = &AppConfig::openai_prompt},
    {.name = "gemini-api-key",
     .kind = OptionKind::kKey,
     .text = &AppConfig::gemini_api_key,
     .flag = &AppConfig::use_gemini_analyzer},
    {.name = "gemini-model", .kind = OptionKind::kText, .text = &AppConfig::gemini_model},
    {.name = "gemini-prompt", .kind = OptionKind::kPrompt, .text = &AppConfig::gemini_prompt},
    {.name = "device", .kind = OptionKind::kText, .text = &AppConfig::device},
    {.name = "audit-profile", .kind = OptionKind::kText, .text = &AppConfig::audit_profile},
    {.name = "is-sitemap",
     .kind = OptionKind::kBoolean,
     .flag = &AppConfig::is_sitemap,
     .error = "Invalid value for is-sitemap. Must be true or false.\n\n"},
    {.name = "disable-external-links",
     .kind = OptionKind::kBoolean,
     .flag = &AppConfig::disable_external_links,
     .error = "Invalid value for disable-external-links. Must be true or false.\n\n"},
    {.name = "enable-semantic-analysis",
     .kind = OptionKind::kBoolean,
     .flag = &AppConfig::enable_semantic_analysis,
     .error = "Invalid value for enable-semantic-analysis. Must be true or false.\n\n"},
    {.name = "semantic-query", .kind = OptionKind::kText, .text = &AppConfig::semantic_query},
    {.name = "query-limit",
     .kind = OptionKind::kNumber,
     .store_number = StoreQueryLimit,
     .error = "Invalid value for query-limit. Must be a positive integer.\n\n"},
    {.name = "html-templates-dir",
     .kind = OptionKind::kPath,
     .text = &AppConfig::html_templates_dir},
}};

}  // namespace

// The names come in table order, and the views stay valid because the table lasts as long as the
// program.
std::vector<std::string_view> SetOptionNames() {
  std::vector<std::string_view> names;
  for (const OptionRow& row : kOptionRows) names.push_back(row.name);
  return names;
}

// The name must match exactly, so "max_pages" does not find "max-pages". The row returned belongs
// to the table and must not be freed; an unknown name gives null, which callers have to check
// before use.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptionRows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// No value means the word was not understood, which callers must keep apart from a typed false:
// "0" gives false, while "yes" gives none.
std::optional<bool> ReadBoolean(std::string_view value) {
  const std::string lower = ToLower(value);
  if (lower == "true" || lower == "1") return true;
  if (lower == "false" || lower == "0") return false;
  return std::nullopt;
}

}  // namespace tarvelin::gui
