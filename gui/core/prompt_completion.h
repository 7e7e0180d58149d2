// The grey completion shown after the typed text of the prompt.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarvelin::gui {

// The command phrases the prompt completes, in the order they are tried.
std::span<const std::string_view> CompletionPhrases();

// The rest of the first phrase that is longer than `line` and begins with it (bytes, case
// sensitive); empty for an empty line or when no phrase fits.
std::string CompletionSuffix(std::string_view line);

}  // namespace tarvelin::gui
