/*
 * Fills a crawl configuration from environment variables and keeps the process-wide template
 * folder in step with it. Text and number settings pass through utf8_setting, which makes an
 * unusable value look unset, so the readers simply skip the assignment and the field's earlier
 * value stays. Both public functions write the folder field before installing it.
 */
#include "crawl_logic/config_setup.h"

#include <string>
#include <utility>

#include "base/env.h"
#include "base/number.h"
#include "base/utf8.h"
#include "crawl_logic/process_settings.h"
#include "quarnel/output/template_dir.h"

namespace tarvelin {
namespace {

std::optional<std::string> utf8_setting(std::string_view variable) {
  std::optional<std::string> value = base::env_get(variable);
  // Checked here so that text which is not UTF-8 never reaches a configuration field.
  if (value && !base::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

void read_text(std::string_view variable, std::string& field) {
  if (auto value = utf8_setting(variable)) field = std::move(*value);
}

void read_text(std::string_view variable, std::optional<std::string>& field) {
  if (auto value = utf8_setting(variable)) field = std::move(*value);
}

template <typename Field>
void read_count(std::string_view variable, Field& field) {
  const std::optional<std::string> value = utf8_setting(variable);
  if (!value) return;
  // Text that does not parse leaves the field as it was, rather than setting it to zero.
  if (const std::optional<std::uint64_t> number = base::parse_strict_u64(*value)) field = *number;
}

}  // namespace

void apply_environment_defaults(CrawlConfig& config) {
  read_text(setting_var::kDbPath, config.db_path);
  read_text(setting_var::kLogFile, config.log_file);
  read_text(setting_var::kHtmlTemplatesDir, config.html_templates_dir);
  // Must follow the read above, and takes the field rather than the variable: with the variable
  // unset, a folder already in config is installed.
  install_template_dir(config.html_templates_dir);
  if (auto value = utf8_setting(setting_var::kEnableSemanticAnalysis)) {
    // Only the exact text "true" enables it; any other valid value, such as "TRUE" or "1", turns
    // it off even if config had it on.
    config.enable_semantic_analysis = *value == "true";
  }
  read_count(setting_var::kConcurrentRequests, config.concurrent_requests);
  read_count(setting_var::kRateLimit, config.rate_limit);
  read_count(setting_var::kMaxPages, config.max_pages);
  read_text(setting_var::kDeviceType, config.device);
  read_text(setting_var::kUserAgent, config.user_agent);
  read_text(setting_var::kLocale, config.locale);
}

void set_config_html_templates_dir(CrawlConfig& config, std::optional<std::string_view> folder) {
  if (!folder) {
    config.html_templates_dir.reset();
    // Clearing cannot be refused for a folder reason; nothing is reported.
    (void)configure_template_dir(std::nullopt);
    return;
  }
  config.html_templates_dir = std::string(*folder);
  install_template_dir(*folder);
}

}  // namespace tarvelin
