/*
 * Writes and removes the environment variables that hold the process-wide settings. Texts, counts
 * and flags all end in env_set as text, while the template folder must also be accepted by
 * configure_template_dir before its variable changes. The group functions clear fixed lists of
 * variables through clear_setting.
 */
#include "crawl_logic/process_settings.h"

#include <string>

#include "base/env.h"
#include "base/unicode.h"
#include "quarnel/audit/audit_profile.h"
#include "quarnel/log/log_sink.h"
#include "quarnel/output/template_dir.h"

namespace tarvelin {

bool set_text_setting(std::string_view variable, std::string_view value) {
  return base::env_set(variable, value);
}

void set_count_setting(std::string_view variable, std::uint64_t value) {
  base::env_set(variable, std::to_string(value));
}

void set_semantic_analysis_setting(bool enabled) {
  base::env_set(setting_var::kEnableSemanticAnalysis, enabled ? "true" : "false");
}

bool set_audit_profile_setting(std::uint32_t code) {
  const std::optional<AuditProfile> profile = audit_profile_from_code(code);
  if (!profile) return false;
  // The profile's name is stored rather than its number, so the variable's reader needs no code
  // table.
  return base::env_set(setting_var::kAuditProfile, audit_profile_name(*profile));
}

bool set_html_templates_dir_setting(std::string_view folder) {
  // Trimming serves this test only: "  " clears the folder, while " a " is installed and stored
  // with its spaces.
  if (base::trim_white_space(folder).empty()) {
    if (!install_template_dir(std::nullopt)) return false;
    return base::env_remove(setting_var::kHtmlTemplatesDir);
  }
  // Installing comes before the variable is written; the other way round, a refused folder would
  // remain in the variable.
  if (!install_template_dir(folder)) return false;
  return base::env_set(setting_var::kHtmlTemplatesDir, folder);
}

void clear_setting(std::string_view variable) { base::env_remove(variable); }

// Only variables are removed: a template folder already installed stays in use.
void clear_config_settings() {
  for (std::string_view variable : {
           setting_var::kDbPath,
           setting_var::kLogFile,
           setting_var::kHtmlTemplatesDir,
           setting_var::kEnableSemanticAnalysis,
           setting_var::kConcurrentRequests,
           setting_var::kRateLimit,
           setting_var::kMaxPages,
           setting_var::kDeviceType,
           setting_var::kUserAgent,
           setting_var::kLocale,
       }) {
    clear_setting(variable);
  }
}

void clear_prompt_settings() {
  for (std::string_view variable : {
           setting_var::kAnthropicPrompt,
           setting_var::kDeepSeekPrompt,
           setting_var::kGeminiPrompt,
           setting_var::kOpenAiPrompt,
       }) {
    clear_setting(variable);
  }
}

void clear_audit_selection_settings() {
  for (std::string_view variable : {
           setting_var::kAuditProfile,
           setting_var::kEnabledCategories,
           setting_var::kDisabledCategories,
       }) {
    clear_setting(variable);
  }
}

bool install_template_dir(std::optional<std::string_view> folder) {
  // The call returns an error text, so an empty optional means success.
  const std::optional<std::string> error = configure_template_dir(folder);
  if (!error) return true;
  log_sink(*error);
  return false;
}

}  // namespace tarvelin
