// API keys typed into the console never reach the screen or the prompt history: lines that set
// a provider's key are echoed with the key masked and remembered without it.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::gui {

// The line as the console reads it (ShownLine) as it is echoed: a line that sets an API key shows
// "***" for the key.
std::string MaskSecretValue(std::string_view shown_line);

// The typed line as the prompt history keeps it: a line that sets an API key, read as the console
// reads it, is cut after the option name (so Up offers "set openai-api-key" ready for a new key);
// others are unchanged.
std::string WithoutSecretValue(std::string_view line);

}  // namespace tarvelin::gui
