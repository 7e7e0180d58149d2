// One message of the console put together from pieces: a labelled line ("Error: " and its
// text), or a line (or a block of lines) printed in several colours. A ConsolePrinter posts it
// as one, so that no other thread's output lands inside it.
#pragma once

#include <string_view>

#include "core/console_colors.h"
#include "core/output_sink.h"

namespace tarvelin::gui {

class ConsoleMessage {
 public:
  ConsoleMessage& plain(std::string_view text);
  ConsoleMessage& colored(std::string_view text, ColorRef color);
  // A command word or a command line to type, in the command colour.
  ConsoleMessage& command(std::string_view text);

  // The label in its colour, then the text plain.
  ConsoleMessage& error(std::string_view text);    // "Error: ", light red
  ConsoleMessage& warning(std::string_view text);  // "Warning: ", yellow
  ConsoleMessage& success(std::string_view text);  // "Success: ", green
  ConsoleMessage& info(std::string_view text);     // "Info: ", teal
  ConsoleMessage& note(std::string_view text);     // "Note: ", teal
  // Any other label in the heading colour ("Diagnostic: ", "Tip: ", ...), then the text.
  ConsoleMessage& headed(std::string_view label, std::string_view text);

  // "Type help for a list of available commands", closing a message about an unknown word.
  ConsoleMessage& help_hint();

  bool empty() const { return pieces_.empty(); }
  const OutputMessage& pieces() const { return pieces_; }

 private:
  OutputMessage pieces_;
};

}  // namespace tarvelin::gui
