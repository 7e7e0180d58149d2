// The library's process-wide settings. They live in environment variables: crawl_config_new
// reads ten of them as the defaults of each new configuration, the AI provider set-up reads
// the prompt variables whenever it builds its analyzers. A change therefore reaches only what
// is created afterwards, never an existing configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "quarnel/log/log_file_setting.h"

namespace tarvelin {

namespace setting_var {
inline constexpr std::string_view kDbPath = "DB_PATH";
inline constexpr std::string_view kLogFile = kLogFileVariable;
inline constexpr std::string_view kHtmlTemplatesDir = "HTML_TEMPLATES_DIR";
inline constexpr std::string_view kEnableSemanticAnalysis = "ENABLE_SEMANTIC_ANALYSIS";
inline constexpr std::string_view kConcurrentRequests = "CONCURRENT_REQUESTS";
inline constexpr std::string_view kRateLimit = "RATE_LIMIT";
inline constexpr std::string_view kMaxPages = "MAX_PAGES";
inline constexpr std::string_view kDeviceType = "DEVICE_TYPE";
inline constexpr std::string_view kUserAgent = "USER_AGENT";
inline constexpr std::string_view kLocale = "LOCALE";
inline constexpr std::string_view kOpenAiPrompt = "OPENAI_PROMPT";
inline constexpr std::string_view kAnthropicPrompt = "ANTHROPIC_PROMPT";
inline constexpr std::string_view kDeepSeekPrompt = "DEEPSEEK_PROMPT";
inline constexpr std::string_view kGeminiPrompt = "GEMINI_PROMPT";
// Stored for hosts; no crawl reads these three.
inline constexpr std::string_view kAuditProfile = "AUDIT_PROFILE";
inline constexpr std::string_view kEnabledCategories = "ENABLED_CATEGORIES";
inline constexpr std::string_view kDisabledCategories = "DISABLED_CATEGORIES";
}  // namespace setting_var

// Stores `value` unchanged (an empty text is a set, empty variable). False when the platform
// refuses to store it.
bool set_text_setting(std::string_view variable, std::string_view value);

// Stores the decimal text of `value`: no sign, no leading zeros, "0" for zero.
void set_count_setting(std::string_view variable, std::uint64_t value);

// Stores "true" or "false".
void set_semantic_analysis_setting(bool enabled);

// Stores the name of audit profile `code` (0 full to 5 custom). False for an unknown code,
// which changes nothing.
bool set_audit_profile_setting(std::uint32_t code);

// Installs `folder` as the template folder (a blank text clears it and removes the variable),
// then records the untrimmed text in HTML_TEMPLATES_DIR. A refused folder sends its error text
// to the host callback, leaves folder and variable as they were, and gives false.
bool set_html_templates_dir_setting(std::string_view folder);

// Removes the variable; one that is not set is no error.
void clear_setting(std::string_view variable);
// The ten configuration defaults, LOG_FILE included (an open log file stays open).
void clear_config_settings();
void clear_prompt_settings();
void clear_audit_selection_settings();

// configure_template_dir, with its error text handed to the host callback. Returns success.
bool install_template_dir(std::optional<std::string_view> folder);

}  // namespace tarvelin
