// The console's options: "set <option> <value>" and "show config".
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <optional>

#include "core/command_processor.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

// The kind picks the branch SetOption takes, and with it which of the fields in OptionRow a row
// has to fill.
enum class OptionKind {
  kText,     // stored unchanged
  kNumber,   // parsed and range-checked by the row's own function
  kBoolean,  // "true"/"1" or "false"/"0" in any case
  kKey,      // stored unchanged, switches its provider on when not empty; never printed
  kPrompt,   // stored unchanged; confirmed with its length in bytes
};

// The targets are pointers to members, so one constant table can write into whichever AppConfig it
// is given. SetOption uses the pointers of a row's kind without testing them: a kKey row needs
// both text and flag, and a kNumber row needs store_number.
struct OptionRow {
  std::string_view name;
  OptionKind kind;
  std::string AppConfig::*text = nullptr;  // kText, kKey, kPrompt
  bool AppConfig::*flag = nullptr;         // kBoolean; for kKey the provider's switch
  bool (*store_number)(AppConfig&, std::string_view) = nullptr;  // kNumber; false: bad value
  // Printed as it stands after "Error: ", so each text brings its own blank line at the end.
  std::string_view error = {};                                   // kNumber and kBoolean
};

// A decimal number from the start of the value: leading white space and one sign allowed,
// anything after the digits ignored; none without a digit or beyond a long's range.
std::optional<long long> ReadSigned(std::string_view value) {
  // strtoll reads up to a terminating NUL, which a string_view need not have, hence the copy.
  const std::string text(value);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not reset it on success, so a stale ERANGE would make
  // a good number look out of range.
  errno = 0;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  // An end pointer still at the start means that no digit was read: "abc" and an empty value both
  // give none, while "0" gives 0.
  if (end == text.c_str() || errno == ERANGE) return std::nullopt;
  return number;
}

// As ReadSigned for an unsigned 64-bit number; a minus sign negates it modulo 2^64.
std::optional<unsigned long long> ReadUnsigned(std::string_view value) {
  const std::string text(value);
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
  // "-1" is no range error for strtoull: it comes back as 18446744073709551615, so callers have to
  // deal with the sign themselves.
  if (end == text.c_str() || errno == ERANGE) return std::nullopt;
  return number;
}

// Reads at the wider type first, so that 3000000000 is seen to exceed INT_MAX and gives none
// instead of being cut down to some other int.
std::optional<int> ReadInt(std::string_view value) {
  const std::optional<long long> number = ReadSigned(value);
  if (!number || *number < INT_MIN || *number > INT_MAX) return std::nullopt;
  return static_cast<int>(*number);
}

// As with the other Store functions, the field is written only after the checks pass, so a false
// return leaves the configuration as it was. 1 and 1024 are accepted, 0 and 1025 refused.
bool StoreConcurrentRequests(AppConfig& config, std::string_view value) {
  const std::optional<int> number = ReadInt(value);
  if (!number || *number < 1 || *number > 1024) return false;
  config.concurrent_requests = static_cast<std::uint32_t>(*number);
  return true;
}

// Zero is a valid rate here. No sign test is made: "-5" wraps to 18446744073709551611, which the
// upper limit of 1000 refuses.
bool StoreRateLimit(AppConfig& config, std::string_view value) {
  const std::optional<unsigned long long> number = ReadUnsigned(value);
  if (!number || *number > 1000) return false;
  config.rate_limit = *number;
  return true;
}

// With no upper limit to catch a wrapped number, "-5" would be stored as 18446744073709551611
// pages, so a minus sign is looked for before parsing. The white space skipped is the set strtoull
// skips in the C locale, so both look at the same first character.
bool StoreMaxPages(AppConfig& config, std::string_view value) {
  const size_t sign = value.find_first_not_of(" \t\n\v\f\r");
  // An empty or blank value gives npos, which must not be used as an index; it goes on to
  // ReadUnsigned, which finds no digit and gives none.
  if (sign != std::string_view::npos && value[sign] == '-') return false;
  const std::optional<unsigned long long> number = ReadUnsigned(value);
  if (!number || *number < 1) return false;
  config.max_pages = *number;
  return true;
}

// The upper limit comes from ReadInt: 2147483647 is stored, 2147483648 is refused.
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
    {.name = "output-dir", .kind = OptionKind::kText, .text = &AppConfig::output_dir},
    {.name = "log-file", .kind = OptionKind::kText, .text = &AppConfig::log_file},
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
     .kind = OptionKind::kText,
     .text = &AppConfig::html_templates_dir},
}};

// The whole value has to match, without trimming: "TRUE" gives true, while "yes", " true" and an
// empty value give none.
std::optional<bool> ReadBoolean(std::string_view value) {
  const std::string lower = ToLower(value);
  if (lower == "true" || lower == "1") return true;
  if (lower == "false" || lower == "0") return false;
  return std::nullopt;
}

std::string OrNotSet(const std::string& text) { return text.empty() ? "(not set)" : text; }

std::string TrueOrFalse(bool value) { return value ? "true" : "false"; }

// "(<length in bytes> characters)"; built by appending, which keeps GCC 12 from a false
// -Wrestrict on the operator+ chain.
std::string LengthInParentheses(const std::string& text) {
  // size() counts bytes, so a prompt of one "é" in UTF-8 is shown as "(2 characters)".
  std::string shown = "(";
  shown += std::to_string(text.size());
  shown += " characters)";
  return shown;
}

// The largest float has 39 digits before the point; with a sign, the point and six decimals that
// makes 47 characters, so 64 are enough and the error code needs no test. A threshold of 0.5 is
// shown as "0.500000".
std::string SixDecimals(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::fixed, 6);
  // to_chars writes no terminating NUL, so the end of the text has to come from result.ptr.
  return std::string(buffer, result.ptr);
}

}  // namespace

// The views point at the string literals of the table, so they stay valid after the vector is
// gone.
std::vector<std::string_view> SetOptionNames() {
  std::vector<std::string_view> names;
  for (const OptionRow& row : kOptionRows) names.push_back(row.name);
  return names;
}

// Looks the option up, stores the value in effective_config_, notes the key in session_keys_ and
// confirms. A branch that stored something returns; a refused value breaks out of the switch to
// the error at the end, with nothing changed.
void CommandProcessor::SetOption(const std::string& option, const std::string& value) {
  const std::string name = ToLower(option);
  const OptionRow* row = nullptr;
  // The loop has to bind by reference: row keeps the address of the table's own entry and is used
  // long after the loop ends.
  for (const OptionRow& candidate : kOptionRows) {
    if (candidate.name == name) {
      row = &candidate;
      break;
    }
  }
  if (row == nullptr) {
    PrintColored("Error: ", kErrorColor);
    // Shows the name as the user typed it, not the lower-case form used for the search.
    Print("Unknown option '" + option + "'\n");
    Print("Type ");
    PrintColored("help", kCommandColor);
    Print(" for a list of available commands\n\n");
    return;
  }

  const std::string label(row->name);
  // A reference, so the assignments below take effect in effective_config_ at once.
  AppConfig& config = effective_config_;
  // A value given with "set" is the active session's own, even where it equals the base's: a
  // later change of the base does not replace it.
  std::string key = label;
  // Session keys are written with underscores: "max-pages" is entered as "max_pages".
  std::replace(key.begin(), key.end(), '-', '_');
  switch (row->kind) {
    case OptionKind::kText:
      // The arrow binds tighter than .*, so this reads config.*(row->text). An empty value is
      // accepted and clears the setting.
      config.*row->text = value;
      // A new output folder is stored in the base at once.
      if (row->text == &AppConfig::output_dir) {
        // Comes after the assignment, so effective_config_ already holds the new folder. This
        // option is not entered in session_keys_, unlike the other text options.
        SaveOutputFolder();
      } else {
        session_keys_.insert(key);
      }
      Print("Set " + label + " to " + value + "\n\n");
      return;
    case OptionKind::kNumber:
      if (!row->store_number(config, value)) break;
      session_keys_.insert(key);
      Print("Set " + label + " to " + value + "\n\n");
      return;
    case OptionKind::kBoolean:
      // The condition asks whether a value was read, not whether it is true, so "false" enters
      // this branch as well.
      if (const std::optional<bool> flag = ReadBoolean(value)) {
        config.*row->flag = *flag;
        session_keys_.insert(key);
        // Confirms the value as understood: "set spa 1" answers "Set spa to true".
        Print("Set " + label + " to " + TrueOrFalse(*flag) + "\n\n");
        return;
      }
      break;
    case OptionKind::kKey:
      config.*row->text = value;
      // Setting an empty key is thus the way to switch a provider off again with "set".
      config.*row->flag = !value.empty();
      session_keys_.insert(key);
      // The switch has changed along with the key, so it is entered too. The provider is the part
      // before the first hyphen: "openai-api-key" gives "use_openai_analyzer". A provider name
      // containing a hyphen would be cut short here.
      session_keys_.insert("use_" + label.substr(0, label.find('-')) + "_analyzer");
      Print("Set " + label + "\n\n");
      return;
    case OptionKind::kPrompt:
      config.*row->text = value;
      session_keys_.insert(key);
      Print("Set " + label + " " + LengthInParentheses(value) + "\n\n");
      return;
  }
  // Reached only from the kNumber and kBoolean branches, the two kinds whose rows carry an error
  // text.
  PrintColored("Error: ", kErrorColor);
  Print(row->error);
}

// Prints effective_config_, the same values SetOption writes, in a fixed order of its own rather
// than the table's. A new row in kOptionRows therefore does not appear here until a line is added.
// Some settings shown, such as the prompt files and the semantic thresholds, have no row and
// cannot be changed with "set".
void CommandProcessor::ShowConfig() {
  const AppConfig& config = effective_config_;
  const auto line = [this](std::string_view label, const std::string& value) {
    PrintColored(label, kLabelColor);
    Print(value + "\n");
  };
  // A prompt is printed in full and in its own colour, which sets it apart from the "(not set)" of
  // an empty one.
  const auto prompt_line = [this](std::string_view label, const std::string& prompt) {
    PrintColored(label, kLabelColor);
    if (prompt.empty()) {
      Print("(not set)\n");
    } else {
      PrintColored(prompt + "\n", kPromptTextColor);
    }
  };
  // The mask is the same for any key, so not even its length shows. The lambda holds line by
  // reference and must not outlive this call.
  const auto key_line = [&line](std::string_view label, const std::string& key) {
    line(label, key.empty() ? "(not set)" : "***");
  };

  PrintColored("Current Configuration:\n", kHeadingColor);
  Print("\n");
  line("  url: ", OrNotSet(config.url));
  line("  output-dir: ", OrNotSet(config.output_dir));
  line("  log-file: ", OrNotSet(config.log_file));
  line("  concurrent-requests: ", std::to_string(config.concurrent_requests));
  line("  rate-limit: ", std::to_string(config.rate_limit));
  line("  spa: ", TrueOrFalse(config.spa));
  line("  is-sitemap: ", TrueOrFalse(config.is_sitemap));
  line("  disable-external-links: ", TrueOrFalse(config.disable_external_links));
  line("  locale: ", config.locale);

  line("  use-anthropic-analyzer: ", TrueOrFalse(config.use_anthropic_analyzer));
  key_line("  anthropic-api-key: ", config.anthropic_api_key);
  line("  anthropic-model: ", config.anthropic_model);
  prompt_line("  anthropic-prompt: ", config.anthropic_prompt);

  line("  use-deepseek-analyzer: ", TrueOrFalse(config.use_deepseek_analyzer));
  key_line("  deepseek-api-key: ", config.deepseek_api_key);
  line("  deepseek-model: ", config.deepseek_model);
  line("  deepseek-prompt-file: ", OrNotSet(config.deepseek_prompt_file));
  prompt_line("  deepseek-prompt: ", config.deepseek_prompt);

  line("  use-openai-analyzer: ", TrueOrFalse(config.use_openai_analyzer));
  key_line("  openai-api-key: ", config.openai_api_key);
  line("  openai-model: ", config.openai_model);
  line("  openai-prompt-file: ", OrNotSet(config.openai_prompt_file));
  prompt_line("  openai-prompt: ", config.openai_prompt);

  line("  use-gemini-analyzer: ", TrueOrFalse(config.use_gemini_analyzer));
  key_line("  gemini-api-key: ", config.gemini_api_key);
  line("  gemini-model: ", config.gemini_model);
  line("  gemini-prompt-file: ", OrNotSet(config.gemini_prompt_file));
  // This prompt is shown by its length in bytes, not by its text.
  line("  gemini-prompt: ",
       config.gemini_prompt.empty() ? "(not set)" : LengthInParentheses(config.gemini_prompt));

  line("  user-agent: ", config.user_agent);
  // Tests whether the optional holds a number; without one there is nothing to dereference.
  line("  max-pages: ", config.max_pages ? std::to_string(*config.max_pages) : "(not set)");
  line("  html-templates-dir: ", OrNotSet(config.html_templates_dir));
  line("  semantic-similarity-threshold: ", SixDecimals(config.semantic_similarity_threshold));
  line("  semantic-relevance-threshold: ", SixDecimals(config.semantic_relevance_threshold));
  line("  semantic-report-path: ", OrNotSet(config.semantic_report_path));
  line("  device: ", config.device);
  line("  audit-profile: ", OrNotSet(config.audit_profile));
  line("  enable-semantic-analysis: ", TrueOrFalse(config.enable_semantic_analysis));
  line("  semantic-query: ", OrNotSet(config.semantic_query));
  line("  query-limit: ", std::to_string(config.query_limit));
  Print("\n");
}

}  // namespace tarvelin::gui
