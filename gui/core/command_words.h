// Mistyped command words: a first word one typing slip away from a command is reported as an
// unknown command with the command it was likely meant to be, rather than read as a question.
#pragma once

#include <optional>
#include <string_view>

namespace tarvelin::gui {

// The command name (as the command table offers it) that a lower-cased first word of at least
// four letters is one slip away from: two neighbouring letters swapped, one letter left out, or
// one letter added (but not a final "s"). Changed letters are not counted: too many words of a
// question ("slow", "have", "last") are one changed letter away from a command. None for an
// offered command word itself and for any other word.
std::optional<std::string_view> NearestCommand(std::string_view word);

}  // namespace tarvelin::gui
