/*
 * Gives commands one-call printing. One-piece calls hand text and colour straight to the sink,
 * while labelled ones build a temporary ConsoleMessage and go through print(), so label and text
 * arrive in a single post.
 */
#include "core/console_printer.h"

#include <optional>

namespace tarvelin::gui {

void ConsolePrinter::print(const ConsoleMessage& message) const {
  // A message without pieces posts nothing; plain() and colored() have no such check and post even
  // an empty text.
  if (!message.empty()) out_.post(message.pieces());
}

void ConsolePrinter::plain(std::string_view text) const { out_.post(text, std::nullopt); }

void ConsolePrinter::colored(std::string_view text, ColorRef color) const {
  out_.post(text, color);
}

void ConsolePrinter::command(std::string_view text) const { colored(text, kCommandColor); }

void ConsolePrinter::error(std::string_view message) const {
  print(ConsoleMessage().error(message));
}

void ConsolePrinter::warning(std::string_view message) const {
  print(ConsoleMessage().warning(message));
}

void ConsolePrinter::success(std::string_view message) const {
  print(ConsoleMessage().success(message));
}

void ConsolePrinter::info(std::string_view message) const { print(ConsoleMessage().info(message)); }

void ConsolePrinter::note(std::string_view message) const { print(ConsoleMessage().note(message)); }

void ConsolePrinter::headed(std::string_view label, std::string_view message) const {
  print(ConsoleMessage().headed(label, message));
}

}  // namespace tarvelin::gui
