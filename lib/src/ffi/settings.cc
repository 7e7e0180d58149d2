// The process settings of the C interface: thin wrappers that write the environment variables.
#include <cstdint>
#include <optional>
#include <string_view>

#include "crawl_logic/process_settings.h"
#include "ffi/c_text.h"
#include "ffi/guard.h"
#include "tarvelin_lib.h"

namespace {

namespace var = tarvelin::setting_var;
using tarvelin::ffi::from_c_text;
using tarvelin::ffi::guarded;

// False means that the text was refused, that set_text_setting returned false or that something
// threw. The && keeps a missing value from being dereferenced.
bool set_text(std::string_view variable, const char* text) {
  return guarded(false, [&] {
    const std::optional<std::string_view> value = from_c_text(text);
    return value && tarvelin::set_text_setting(variable, *value);
  });
}

// The 64-bit parameter lets the 32-bit counts and the 64-bit rate limit share one helper without
// narrowing. An exception is swallowed, and as the exports return void the host gets no sign that
// the value was not stored.
void set_count(std::string_view variable, std::uint64_t value) {
  guarded([&] { tarvelin::set_count_setting(variable, value); });
}

// Removes one variable by the name its setter uses; as in set_count, a failure has no visible
// effect.
void clear(std::string_view variable) {
  guarded([&] { tarvelin::clear_setting(variable); });
}

}  // namespace

extern "C" {

// The text setters from here on differ only in the variable they name, so argument checks and
// exception handling belong in set_text.
bool set_db_path(const char* path) { return set_text(var::kDbPath, path); }
bool set_device_type(const char* device) { return set_text(var::kDeviceType, device); }
bool set_user_agent(const char* user_agent) { return set_text(var::kUserAgent, user_agent); }
bool set_locale(const char* locale) { return set_text(var::kLocale, locale); }
bool set_openai_prompt(const char* prompt) { return set_text(var::kOpenAiPrompt, prompt); }
bool set_anthropic_prompt(const char* prompt) { return set_text(var::kAnthropicPrompt, prompt); }
bool set_deepseek_prompt(const char* prompt) { return set_text(var::kDeepSeekPrompt, prompt); }
bool set_gemini_prompt(const char* prompt) { return set_text(var::kGeminiPrompt, prompt); }
bool set_enabled_categories(const char* categories) {
  return set_text(var::kEnabledCategories, categories);
}
bool set_disabled_categories(const char* categories) {
  return set_text(var::kDisabledCategories, categories);
}

void set_concurrent_requests(uint32_t value) { set_count(var::kConcurrentRequests, value); }
void set_max_pages(uint32_t value) { set_count(var::kMaxPages, value); }
void set_rate_limit(uint64_t milliseconds) { set_count(var::kRateLimit, milliseconds); }

// Any value but 0 means on: 2 and -1 have the same effect as 1.
void set_enable_semantic_analysis(int value) {
  guarded([&] { tarvelin::set_semantic_analysis_setting(value != 0); });
}

// The code goes on without a range check here; the result of set_audit_profile_setting decides
// what the host sees.
bool set_audit_profile(uint32_t code) {
  return guarded(false, [&] { return tarvelin::set_audit_profile_setting(code); });
}

// Does not go through set_text, because this setting has a setter of its own that takes only the
// folder and can refuse it.
bool set_html_templates_dir(const char* folder) {
  return guarded(false, [&] {
    const std::optional<std::string_view> text = from_c_text(folder);
    return text && tarvelin::set_html_templates_dir_setting(*text);
  });
}

// The three group clears leave the choice of variables to the process settings, so a new variable
// has to be added there and not here.
void clear_all_config(void) {
  guarded([] { tarvelin::clear_config_settings(); });
}
void clear_all_prompts(void) {
  guarded([] { tarvelin::clear_prompt_settings(); });
}
void clear_audit_profile_settings(void) {
  guarded([] { tarvelin::clear_audit_selection_settings(); });
}
// Each single clear must name the same constant as its setter, or the stored value would stay in
// place.
void clear_openai_prompt(void) { clear(var::kOpenAiPrompt); }
void clear_anthropic_prompt(void) { clear(var::kAnthropicPrompt); }
void clear_deepseek_prompt(void) { clear(var::kDeepSeekPrompt); }
void clear_gemini_prompt(void) { clear(var::kGeminiPrompt); }
void clear_max_pages(void) { clear(var::kMaxPages); }

}  // extern "C"
