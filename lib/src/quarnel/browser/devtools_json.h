// Reading the JSON text of a DevTools message. Strings that come from a page (a rendered
// document, a dialog's text) may hold lone UTF-16 surrogates, which the browser writes as
// "\uD800"-style escapes and which strict JSON readers refuse; they are read as U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvelin::browser {

// The message as JSON, or a discarded value when the text is not JSON.
nlohmann::json parse_devtools_message(std::string_view text);

// `text` with every "\u" escape of a lone surrogate inside a JSON string replaced by "\uFFFD";
// everything else unchanged.
std::string replace_lone_surrogate_escapes(std::string_view text);

}  // namespace tarvelin::browser
