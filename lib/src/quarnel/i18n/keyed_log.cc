/*
 * Turns a catalogue key into text in the current locale and sends that text to the log file first
 * and to the host callback second. The forms that take values go through substitute_params, and
 * their initializer-list overloads forward to the span ones. The plain forms use translate alone,
 * so a placeholder in their text stays as it is.
 */
#include "quarnel/i18n/keyed_log.h"

#include <string>

#include "quarnel/log/log_facade.h"
#include "quarnel/log/log_sink.h"

namespace tarvelin {
namespace {

// The file line is written, and the log-file mutex released, before the callback mutex is
// taken: the two are never held together.
void emit(LogLevel level, const std::string& text) {
  log_record(level, kKeyedLogTarget, text);
  log_sink(text);
}

// The span borrows the list's backing array, so it is good only for the duration of the call and
// must not be kept.
std::span<const MessageParam> as_span(std::initializer_list<MessageParam> params) {
  return {params.begin(), params.size()};
}

}  // namespace

void log_info_with(std::string_view key, std::span<const MessageParam> params) {
  emit(LogLevel::kInfo, substitute_params(key, params));
}

void log_warn_with(std::string_view key, std::span<const MessageParam> params) {
  emit(LogLevel::kWarn, substitute_params(key, params));
}

void log_error_with(std::string_view key, std::span<const MessageParam> params) {
  emit(LogLevel::kError, substitute_params(key, params));
}

void log_info_with(std::string_view key, std::initializer_list<MessageParam> params) {
  log_info_with(key, as_span(params));
}

void log_warn_with(std::string_view key, std::initializer_list<MessageParam> params) {
  log_warn_with(key, as_span(params));
}

void log_error_with(std::string_view key, std::initializer_list<MessageParam> params) {
  log_error_with(key, as_span(params));
}

void log_info(std::string_view key) { emit(LogLevel::kInfo, translate(key)); }

void log_warn(std::string_view key) { emit(LogLevel::kWarn, translate(key)); }

}  // namespace tarvelin
