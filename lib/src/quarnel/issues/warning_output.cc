/*
 * Builds issue records from a catalogue key. Each public function resolves the message text first,
 * with or without field values, and make_issue then adds the key, the help link and the severity,
 * the last two looked up by that same key.
 */
#include "quarnel/issues/warning_output.h"

#include "quarnel/i18n/global_i18n.h"

namespace tarvelin {
namespace {

WarningOutput make_issue(std::string_view key, std::string message) {
  WarningOutput issue;
  issue.message = std::move(message);
  issue.key = std::string(key);
  // Without a catalogue the link stays absent, and the message has been made from the key itself.
  if (const std::optional<I18n> catalogue = current_i18n()) issue.link = catalogue->help_link(key);
  issue.severity = issue_severity(key);
  return issue;
}

}  // namespace

WarningOutput make_warning(std::string_view key, std::span<const MessageParam> fields) {
  return make_issue(key, substitute_params(key, fields));
}

WarningOutput make_warning(std::string_view key, std::initializer_list<MessageParam> fields) {
  return make_warning(key, std::span<const MessageParam>(fields.begin(), fields.size()));
}

WarningOutput make_simple_warning(std::string_view key) { return make_issue(key, translate(key)); }

}  // namespace tarvelin
