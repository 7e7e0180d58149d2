// The Settings dialog's model, free of widgets: what its controls show for a configuration
// (load), the checks on what the user typed, and how the controls are written back (apply).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/app_config.h"

namespace tarvelin::gui {

inline constexpr std::array<std::string_view, 5> kSettingsCategories = {
    "General", "LLM Provider", "Crawling", "Semantic Analysis", "Advanced"};
inline constexpr int kGeneralCategory = 0;
inline constexpr int kProviderCategory = 1;
inline constexpr int kCrawlingCategory = 2;
inline constexpr int kSemanticCategory = 3;
inline constexpr int kAdvancedCategory = 4;

inline constexpr std::array<std::string_view, 10> kOutputTypeItems = {
    "json",        "jsonl",      "xml",     "csv",           "csv-flat",
    "html-folder", "json-files", "sitemap", "topic-cluster", "broken-links"};
inline constexpr std::array<std::string_view, 4> kDeviceItems = {"auto", "cpu", "cuda", "metal"};
// Provider items by index: 0 none, then the four providers in the order their switches are
// read when the form loads.
inline constexpr std::array<std::string_view, 5> kProviderItems = {"None", "Anthropic", "DeepSeek",
                                                                   "OpenAI", "Gemini"};
inline constexpr int kNoProvider = 0;

// The selected item's text; empty when nothing is selected.
std::string GetComboText(std::span<const std::string_view> items, int selected);
// The first item equal to `text` ignoring ASCII case, else the first item; -1 for no items.
int SelectComboText(std::span<const std::string_view> items, std::string_view text);

// Numbers as the dialog reads its edits: leading blanks skipped, digits up to the first other
// byte, 0 when no digit comes first, the type's largest value on overflow.
std::uint32_t ReadUnsigned32(std::string_view text);
std::uint64_t ReadUnsigned64(std::string_view text);
// A decimal number from the start of the text (0 when it does not begin with one), narrowed
// to 32 bits.
float ReadThreshold(std::string_view text);
// Three decimals: 0.95 shows as "0.950".
std::string FormatThreshold(float value);

// One provider's four fields as the provider controls show them.
struct ProviderFields {
  std::string api_key;
  std::string model;
  std::string prompt_file;
  std::string prompt;
};

// The provider item the form opens with: the first provider whose switch is on, else none.
int LoadedProvider(const AppConfig& config);
// The provider's stored fields; all empty for none.
ProviderFields ProviderFieldsOf(const AppConfig& config, int provider);
// The hint under the provider choice: the provider's name, or the note that no provider runs.
std::string ProviderHint(int provider);

// Every control's value. Texts are UTF-8, as the controls hold them; combo boxes hold the index
// of their selection (-1 for none).
struct SettingsValues {
  // General
  std::string output_dir;
  int output_type = -1;
  std::string locale;
  std::string user_agent;
  std::string html_templates_dir;
  // LLM Provider: the fields shown are those of the selected provider.
  int provider = kNoProvider;
  ProviderFields provider_fields;
  // Crawling
  std::string concurrent_requests;
  std::string rate_limit;
  std::string max_pages;
  bool unlimited_pages = false;
  bool spa = false;
  bool is_sitemap = false;
  bool disable_external_links = false;
  std::string audit_profile;
  // Semantic Analysis
  bool enable_semantic_analysis = false;
  std::string similarity_threshold;
  std::string relevance_threshold;
  std::string semantic_report_path;
  int device = -1;
  std::string semantic_query;
  std::string query_limit;
  // Advanced
  std::string log_file;
};

SettingsValues LoadSettingsValues(const AppConfig& config);

// A value the configuration would refuse: the category that holds it and the message to show.
struct SettingsProblem {
  int category;
  std::string message;
};
// The ranges of the "set" command, for the numbers the form reads: concurrent requests 1 to
// 1024, a rate limit of at most 1000, and, when set, a page limit and a query limit of at least
// 1. An empty number edit keeps the stored value and is never a problem.
std::optional<SettingsProblem> CheckSettingsValues(const SettingsValues& values);

// Writes every control back into `config`, texts exactly as typed. Values are expected to have
// passed CheckSettingsValues.
void ApplySettingsValues(const SettingsValues& values, AppConfig& config);

// What OK does: writes back only the settings the user changed. A setting whose controls give
// what they gave when the form opened (`opened`) keeps its value, so a form accepted without a
// change changes nothing (a device the list does not hold, several providers switched on, a
// threshold with more than three decimals all stay as they are).
void ApplyChangedSettings(const SettingsValues& values, const SettingsValues& opened,
                          AppConfig& config);

}  // namespace tarvelin::gui
