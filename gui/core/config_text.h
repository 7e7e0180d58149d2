// Configuration text: the one form in which an AppConfig is stored, for the configuration
// file, the files of "save" and "load", and a session's override. The writer gives a fixed
// layout of 37 keys, one per line; the reader is a tolerant key search, not a JSON parser, so
// a hand-edited file with stray text still reads.
#pragma once

#include <string>
#include <string_view>

#include "core/app_config.h"
#include "core/output_sink.h"

namespace tarvelin::gui {

// The text of the configuration. API keys are written protected (api_key_protection.h); a key
// that cannot be protected, or that was read but could not be decrypted, is written as the
// protected text the record last read, never as an empty value over a stored key, and the
// first case is reported to `warnings` when given.
std::string WriteConfigJson(const AppConfig& config, OutputSink* warnings = nullptr);

// Reads the keys into `config` in the writer's order. A number that does not convert stops the
// reading there, with "Error: Failed to parse JSON: <reason>" printed to `out`: the keys before
// it are read, the rest keep their values, and the result is false. A stored API key that
// cannot be decrypted reads as an empty key and is reported to `out`.
bool ReadConfigJson(std::string_view text, AppConfig& config, OutputSink& out);

// The raw value of the first `"key":` in the text (nothing may stand between the closing quote
// and the colon): a quoted string without its quotes and with its escapes kept, or the text up
// to the next comma, closing brace or line feed, trimmed. Empty when the key is not found.
std::string FindJsonValue(std::string_view text, std::string_view key);

// JSON string escapes for '"', '\\', the five short control escapes and \u00XX for the other
// bytes below 0x20; every other byte, UTF-8 included, is copied.
std::string JsonEscape(std::string_view text);

// Undoes the short escapes (\" \/ \\ \b \f \n \r \t). A backslash before anything else,
// \u included, stays as it is.
std::string JsonUnescape(std::string_view text);

}  // namespace tarvelin::gui
