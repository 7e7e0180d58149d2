// How commands print to the console: plain and coloured pieces, and the labelled lines
// ("Error: ", "Warning: ", ...) that most of their messages are.
#pragma once

#include <string_view>

#include "core/console_colors.h"
#include "core/output_sink.h"

namespace tarvelin::gui {

// Every call posts its pieces to the sink in order, one piece per text, so that what the window
// shows and what a test records is the same whichever helper printed it.
class ConsolePrinter {
 public:
  explicit ConsolePrinter(OutputSink& out) : out_(out) {}

  OutputSink& sink() const { return out_; }

  void plain(std::string_view text) const;
  void colored(std::string_view text, ColorRef color) const;
  // A command word or a command line to type, in the command colour.
  void command(std::string_view text) const;

  // The label in its colour, then the message plain.
  void error(std::string_view message) const;    // "Error: ", light red
  void warning(std::string_view message) const;  // "Warning: ", yellow
  void success(std::string_view message) const;  // "Success: ", green
  void info(std::string_view message) const;     // "Info: ", teal
  void note(std::string_view message) const;     // "Note: ", teal
  // Any other label in the heading colour ("Diagnostic: ", "Tip: ", ...), then the message.
  void headed(std::string_view label, std::string_view message) const;

  // "Type help for a list of available commands", closing a message about an unknown word.
  void help_hint() const;

 private:
  OutputSink& out_;
};

}  // namespace tarvelin::gui
