// Configuration text: the one form in which an AppConfig is stored, for the configuration
// file, the files of "save" and "load", and a session's own settings. The writer gives a fixed
// layout of 41 keys, one per line (a session's own settings hold only some of them, in the same
// order); the reader is a tolerant key search, not a JSON parser, so a hand-edited file with
// stray text still reads.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// Names of keys of configuration text ("concurrent_requests", ...).
using ConfigKeySet = std::set<std::string, std::less<>>;

// The text of `keys` of the configuration alone, in the writer's order and layout.
std::string WriteConfigKeys(const AppConfig& config, const ConfigKeySet& keys,
                            OutputSink* warnings = nullptr);

// As ReadConfigJson, for the keys the text holds: every other field keeps its value.
bool ReadPresentConfigKeys(std::string_view text, AppConfig& config, OutputSink& out);

// The keys the text holds.
ConfigKeySet ConfigKeysIn(std::string_view text);

// True for a text that holds every key the writer wrote before the last four were added: the
// whole configuration, as a session's settings were once stored.
bool HoldsEveryEarlierKey(std::string_view text);

// The keys whose values differ between the two records, in the writer's order; API keys compare
// their plain text.
std::vector<std::string> DifferingConfigKeys(const AppConfig& a, const AppConfig& b);

// Copies the value of `key` (an API key with the protected text read with it); an unknown key
// copies nothing.
void CopyConfigValue(std::string_view key, const AppConfig& from, AppConfig& to);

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
