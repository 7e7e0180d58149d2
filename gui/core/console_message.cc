/*
 * Builds a message as an ordered run of pieces, each owning a copy of its text. The builder
 * methods all come down to plain() and colored(), which append to pieces_ and return the same
 * object, so chained calls show in the order they are written.
 */
#include "core/console_message.h"

#include <optional>
#include <string>

namespace tarvelin::gui {

ConsoleMessage& ConsoleMessage::plain(std::string_view text) {
  // No colour is stored here, which keeps the piece distinct from one given white explicitly.
  pieces_.push_back(OutputPiece{std::string(text), std::nullopt});
  return *this;
}

ConsoleMessage& ConsoleMessage::colored(std::string_view text, ColorRef color) {
  pieces_.push_back(OutputPiece{std::string(text), color});
  return *this;
}

ConsoleMessage& ConsoleMessage::command(std::string_view text) {
  return colored(text, kCommandColor);
}

ConsoleMessage& ConsoleMessage::error(std::string_view text) {
  // No line feed is added, so the text must bring its own.
  return colored("Error: ", kErrorColor).plain(text);
}

ConsoleMessage& ConsoleMessage::warning(std::string_view text) {
  return colored("Warning: ", kExampleColor).plain(text);
}

ConsoleMessage& ConsoleMessage::success(std::string_view text) {
  return colored("Success: ", kCommandColor).plain(text);
}

ConsoleMessage& ConsoleMessage::info(std::string_view text) { return headed("Info: ", text); }

ConsoleMessage& ConsoleMessage::note(std::string_view text) { return headed("Note: ", text); }

ConsoleMessage& ConsoleMessage::headed(std::string_view label, std::string_view text) {
  return colored(label, kHeadingColor).plain(text);
}

ConsoleMessage& ConsoleMessage::help_hint() {
  return plain("Type ").command("help").plain(" for a list of available commands\n\n");
}

}  // namespace tarvelin::gui
