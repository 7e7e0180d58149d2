#include "core/console_printer.h"

#include <optional>

namespace tarvelin::gui {

void ConsolePrinter::plain(std::string_view text) const { out_.post(text, std::nullopt); }

void ConsolePrinter::colored(std::string_view text, ColorRef color) const {
  out_.post(text, color);
}

void ConsolePrinter::command(std::string_view text) const { colored(text, kCommandColor); }

void ConsolePrinter::error(std::string_view message) const {
  colored("Error: ", kErrorColor);
  plain(message);
}

void ConsolePrinter::warning(std::string_view message) const {
  colored("Warning: ", kExampleColor);
  plain(message);
}

void ConsolePrinter::success(std::string_view message) const {
  colored("Success: ", kCommandColor);
  plain(message);
}

void ConsolePrinter::info(std::string_view message) const { headed("Info: ", message); }

void ConsolePrinter::note(std::string_view message) const { headed("Note: ", message); }

void ConsolePrinter::headed(std::string_view label, std::string_view message) const {
  colored(label, kHeadingColor);
  plain(message);
}

void ConsolePrinter::help_hint() const {
  plain("Type ");
  command("help");
  plain(" for a list of available commands\n\n");
}

}  // namespace tarvelin::gui
