/*
 * Converts between an AppConfig and the texts, indexes and switches of a settings form, keeping no
 * state between calls. LoadSettingsValues fills the values, CheckSettingsValues finds the first
 * number out of range, and ApplyChangedSettings writes back what differs from the values the form
 * opened with, so its caller must keep those until the user accepts. ApplySettingsValues writes
 * everything and is what that comparison is built on. Check and apply read a number through the
 * same functions, so both see the same value in a text.
 */
#include "core/settings_form.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/config_text.h"
#include "core/output_type.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

// The provider item's switch and fields in the configuration.
struct ProviderMembers {
  // Pointers to members name a field, not an object: config.*use reads or writes it in whichever
  // AppConfig is at hand, so one loop can serve all the providers.
  bool AppConfig::*use;
  std::string AppConfig::*api_key;
  std::string AppConfig::*model;
  std::string AppConfig::*prompt_file;
  std::string AppConfig::*prompt;
};

// Entry i belongs to item i + 1 of kProviderItems, whose item 0 is "None". The two lists must keep
// the same order, or one provider's fields would be shown and stored under another's name.
constexpr std::array<ProviderMembers, 4> kProviderMembers = {{
    {&AppConfig::use_anthropic_analyzer, &AppConfig::anthropic_api_key, &AppConfig::anthropic_model,
     &AppConfig::anthropic_prompt_file, &AppConfig::anthropic_prompt},
    {&AppConfig::use_deepseek_analyzer, &AppConfig::deepseek_api_key, &AppConfig::deepseek_model,
     &AppConfig::deepseek_prompt_file, &AppConfig::deepseek_prompt},
    {&AppConfig::use_openai_analyzer, &AppConfig::openai_api_key, &AppConfig::openai_model,
     &AppConfig::openai_prompt_file, &AppConfig::openai_prompt},
    {&AppConfig::use_gemini_analyzer, &AppConfig::gemini_api_key, &AppConfig::gemini_model,
     &AppConfig::gemini_prompt_file, &AppConfig::gemini_prompt},
}};

const ProviderMembers* MembersOf(int provider) {
  // Item 1 gives entry 0 and item 4 gives entry 3; 0 and numbers outside that range give null,
  // which callers take as no provider.
  if (provider < 1 || provider > static_cast<int>(kProviderMembers.size())) return nullptr;
  return &kProviderMembers[static_cast<size_t>(provider - 1)];
}

// Digits after leading white space, as the C library's unsigned conversion reads them; a sign
// is not accepted, since the edits take digits only.
template <typename T>
T ReadUnsigned(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  T value = 0;
  // Stops at the first other byte: "12abc" gives 12, and "-5" gives 0 because the sign ends the
  // loop at once.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const T digit = static_cast<T>(text[at] - '0');
    // Tested before the multiplication, so value cannot wrap. In 32 bits, with value at 429496729,
    // a digit 5 passes and gives 4294967295, while a digit 6 lowers the bound to 429496728 and the
    // largest value is returned.
    if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::numeric_limits<T>::max();
    value = static_cast<T>(value * 10 + digit);
  }
  return value;
}

}  // namespace

std::string GetComboText(std::span<const std::string_view> items, int selected) {
  if (selected < 0 || static_cast<size_t>(selected) >= items.size()) return {};
  return std::string(items[static_cast<size_t>(selected)]);
}

int SelectComboText(std::span<const std::string_view> items, std::string_view text) {
  if (items.empty()) return -1;
  const std::string wanted = ToLower(text);
  for (size_t i = 0; i < items.size(); ++i) {
    if (ToLower(items[i]) == wanted) return static_cast<int>(i);
  }
  // A text the list lacks still selects an item, so the control then differs from the stored
  // value; ApplyChangedSettings keeps that from counting as a change.
  return 0;
}

std::uint32_t ReadUnsigned32(std::string_view text) { return ReadUnsigned<std::uint32_t>(text); }

std::uint64_t ReadUnsigned64(std::string_view text) { return ReadUnsigned<std::uint64_t>(text); }

float ReadThreshold(std::string_view text) {
  // strtod reads up to a terminating zero, which a string_view does not promise.
  const std::string copy(text);
  return static_cast<float>(std::strtod(copy.c_str(), nullptr));
}

std::string FormatThreshold(float value) {
  char buffer[64];
  // The largest float has 39 digits before the point; with sign, point, three decimals and the
  // terminating zero that makes 45 bytes, so the buffer holds the whole text.
  const int length = std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(value));
  return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
}

int LoadedProvider(const AppConfig& config) {
  for (int provider = 1; provider <= static_cast<int>(kProviderMembers.size()); ++provider) {
    // The loop stays within the table, so MembersOf is not null here. With the switches of items 2
    // and 4 both on, the result is 2.
    if (config.*MembersOf(provider)->use) return provider;
  }
  return kNoProvider;
}

ProviderFields ProviderFieldsOf(const AppConfig& config, int provider) {
  const ProviderMembers* members = MembersOf(provider);
  if (members == nullptr) return {};
  return ProviderFields{config.*members->api_key, config.*members->model,
                        config.*members->prompt_file, config.*members->prompt};
}

std::string ProviderHint(int provider) {
  if (MembersOf(provider) == nullptr) {
    return "No provider selected \u2014 analyzer will be disabled.";
  }
  return std::string(kProviderItems[static_cast<size_t>(provider)]);
}

SettingsValues LoadSettingsValues(const AppConfig& config) {
  SettingsValues values;
  values.output_dir = config.output_dir;
  values.output_type = SelectComboText(kOutputTypeItems, OutputTypeName(config.output_type));
  values.locale = config.locale;
  values.user_agent = config.user_agent;
  values.html_templates_dir = config.html_templates_dir;
  values.provider = LoadedProvider(config);
  values.provider_fields = ProviderFieldsOf(config, values.provider);
  values.concurrent_requests = std::to_string(config.concurrent_requests);
  values.rate_limit = std::to_string(config.rate_limit);
  // No limit is shown as an empty edit together with the unlimited switch; either one alone clears
  // the limit when applied.
  values.max_pages = config.max_pages ? std::to_string(*config.max_pages) : std::string();
  values.unlimited_pages = !config.max_pages.has_value();
  values.spa = config.spa;
  values.is_sitemap = config.is_sitemap;
  values.disable_external_links = config.disable_external_links;
  values.audit_profile = config.audit_profile;
  values.enable_semantic_analysis = config.enable_semantic_analysis;
  values.similarity_threshold = FormatThreshold(config.semantic_similarity_threshold);
  values.relevance_threshold = FormatThreshold(config.semantic_relevance_threshold);
  values.semantic_report_path = config.semantic_report_path;
  values.device = SelectComboText(kDeviceItems, config.device);
  values.semantic_query = config.semantic_query;
  // The field is signed; the edit shows it as the unsigned number it is read back as.
  values.query_limit = std::to_string(static_cast<std::uint32_t>(config.query_limit));
  values.log_file = config.log_file;
  return values;
}

std::optional<SettingsProblem> CheckSettingsValues(const SettingsValues& values) {
  if (!values.concurrent_requests.empty()) {
    // A number too large for 32 bits reads as the largest value and fails the upper bound;
    // 4294967297 would otherwise wrap to 1 and pass.
    const std::uint32_t number = ReadUnsigned32(values.concurrent_requests);
    if (number < 1 || number > 1024) {
      return SettingsProblem{
          kCrawlingCategory,
          "Invalid value for concurrent-requests. Must be an integer between 1 and 1024."};
    }
  }
  if (!values.rate_limit.empty() && ReadUnsigned64(values.rate_limit) > 1000) {
    return SettingsProblem{kCrawlingCategory,
                           "Invalid value for rate-limit. Must be an integer between 0 and 1000."};
  }
  // The text is not looked at while the unlimited switch is on. A text with no leading digit reads
  // as 0 and is refused.
  if (!values.unlimited_pages && !values.max_pages.empty() &&
      ReadUnsigned64(values.max_pages) < 1) {
    return SettingsProblem{kCrawlingCategory,
                           "Invalid value for max_pages. Must be a positive integer."};
  }
  if (!values.query_limit.empty()) {
    const std::uint32_t number = ReadUnsigned32(values.query_limit);
    // The upper bound is that of the signed field into which ApplySettingsValues casts the number.
    if (number < 1 || number > static_cast<std::uint32_t>(INT32_MAX)) {
      return SettingsProblem{kSemanticCategory,
                             "Invalid value for query-limit. Must be a positive integer."};
    }
  }
  return std::nullopt;
}

void ApplySettingsValues(const SettingsValues& values, AppConfig& config) {
  config.output_dir = values.output_dir;
  // A selection whose text is not parsed as an output type leaves the stored type alone.
  if (const std::optional<std::uint32_t> type =
          ParseOutputType(GetComboText(kOutputTypeItems, values.output_type))) {
    config.output_type = *type;
  }
  config.locale = values.locale;
  config.user_agent = values.user_agent;
  config.html_templates_dir = values.html_templates_dir;

  // At most one provider is on afterwards; "None" keeps every provider's stored fields.
  for (const ProviderMembers& members : kProviderMembers) config.*members.use = false;
  if (const ProviderMembers* members = MembersOf(values.provider)) {
    config.*members->use = true;
    config.*members->api_key = values.provider_fields.api_key;
    config.*members->model = values.provider_fields.model;
    config.*members->prompt_file = values.provider_fields.prompt_file;
    config.*members->prompt = values.provider_fields.prompt;
  }

  // An empty edit keeps the stored number; without this test it would be read as 0.
  if (!values.concurrent_requests.empty()) {
    config.concurrent_requests = ReadUnsigned32(values.concurrent_requests);
  }
  if (!values.rate_limit.empty()) config.rate_limit = ReadUnsigned64(values.rate_limit);
  // Unlike the other number edits, an empty page limit does not keep the stored value: it removes
  // the limit.
  if (values.unlimited_pages || values.max_pages.empty()) {
    config.max_pages.reset();
  } else {
    config.max_pages = ReadUnsigned64(values.max_pages);
  }
  config.spa = values.spa;
  config.is_sitemap = values.is_sitemap;
  config.disable_external_links = values.disable_external_links;
  config.audit_profile = values.audit_profile;
  config.enable_semantic_analysis = values.enable_semantic_analysis;
  if (!values.similarity_threshold.empty()) {
    config.semantic_similarity_threshold = ReadThreshold(values.similarity_threshold);
  }
  if (!values.relevance_threshold.empty()) {
    config.semantic_relevance_threshold = ReadThreshold(values.relevance_threshold);
  }
  config.semantic_report_path = values.semantic_report_path;
  config.device = GetComboText(kDeviceItems, values.device);
  config.semantic_query = values.semantic_query;
  if (!values.query_limit.empty()) {
    // The cast undoes the one made on loading: a stored -1 is shown as 4294967295 and comes back
    // as -1.
    config.query_limit = static_cast<std::int32_t>(ReadUnsigned32(values.query_limit));
  }
  config.log_file = values.log_file;
}

void ApplyChangedSettings(const SettingsValues& values, const SettingsValues& opened,
                          AppConfig& config) {
  // Both copies go through the same conversion, so what the controls cannot show exactly is lost
  // in both and makes no difference. A threshold of 0.12345 opens as "0.123": left alone, both
  // copies hold 0.123 and config keeps 0.12345; edited to "0.200", the copies differ and 0.2 is
  // copied.
  AppConfig as_opened = config.Clone();
  ApplySettingsValues(opened, as_opened);
  AppConfig as_edited = config.Clone();
  ApplySettingsValues(values, as_edited);
  for (const std::string& key : DifferingConfigKeys(as_opened, as_edited)) {
    CopyConfigValue(key, as_edited, config);
  }
  // A provider chosen in the form is the only one on afterwards.
  if (values.provider != opened.provider) {
    // The comparison cannot do this alone. With items 1, 3 and 4 on, the form opens on 1; choosing
    // 3 leaves item 4 off in both copies, so no difference would switch it off in config.
    for (const ProviderMembers& members : kProviderMembers) {
      config.*members.use = as_edited.*members.use;
    }
  }
}

}  // namespace tarvelin::gui
