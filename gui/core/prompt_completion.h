// The grey completion shown after the typed text of the prompt, from the phrases of the command
// table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::gui {

// The command phrases the prompt completes, in the order they are tried.
std::vector<std::string_view> CompletionPhrases();

// The rest of the first phrase that is longer than `typed` as the screen shows it (ShownText) and
// begins with it (bytes, case sensitive); empty for a line that shows nothing or when no phrase
// fits.
std::string CompletionSuffix(std::string_view typed);

}  // namespace tarvelin::gui
