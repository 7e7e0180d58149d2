// What creating and changing a configuration does beyond filling the record: taking the
// process settings as defaults, and handing the template folder to the report outputs.
#pragma once

#include <optional>
#include <string_view>

#include "quarnel/config/crawl_config.h"

namespace tarvelin {

// Reads DB_PATH, LOG_FILE, HTML_TEMPLATES_DIR, ENABLE_SEMANTIC_ANALYSIS, CONCURRENT_REQUESTS,
// RATE_LIMIT, MAX_PAGES, DEVICE_TYPE, USER_AGENT and LOCALE, once each and in this order, into
// `config`. A variable that is unset or not UTF-8, or a number that breaks the strict rule,
// leaves its field alone. Also installs (or clears) the process-wide template folder from
// HTML_TEMPLATES_DIR; a refused folder is reported to the host callback and stays in the field.
void apply_environment_defaults(CrawlConfig& config);

// Stores `folder` untrimmed (nullopt makes the field absent) and installs it as the process-wide
// template folder. Clearing never reports; a refused folder is reported to the host callback,
// the field keeps the new text and the installed folder stays as it was.
void set_config_html_templates_dir(CrawlConfig& config, std::optional<std::string_view> folder);

}  // namespace tarvelin
