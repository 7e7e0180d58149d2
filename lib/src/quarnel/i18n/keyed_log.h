// Keyed log lines: a catalogue key and named values, turned into text and sent both to the log
// file (as a record under kKeyedLogTarget) and to the host callback.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "quarnel/i18n/translate.h"

namespace tarvelin {

inline constexpr std::string_view kKeyedLogTarget = "tarvelin_lib::quarnel::log";

void log_info_with(std::string_view key, std::span<const MessageParam> params);
void log_warn_with(std::string_view key, std::span<const MessageParam> params);
void log_error_with(std::string_view key, std::span<const MessageParam> params);
void log_info_with(std::string_view key, std::initializer_list<MessageParam> params);
void log_warn_with(std::string_view key, std::initializer_list<MessageParam> params);
void log_error_with(std::string_view key, std::initializer_list<MessageParam> params);

void log_info(std::string_view key);
void log_warn(std::string_view key);

}  // namespace tarvelin
