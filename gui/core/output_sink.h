// Where the console's output goes: pieces of UTF-8 text, each plain or in one colour.
#pragma once

#include <optional>
#include <string_view>

#include "core/console_colors.h"

namespace tarvelin::gui {

// Callable from any thread; never waits for the window thread. Plain text (no colour) is shown
// through the ANSI colour parser; coloured text is shown as it is.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void post(std::string_view text, std::optional<ColorRef> color) = 0;
};

// The program's one output road. The window installs its sink while it exists and removes it
// before it goes away; text posted when none is installed is dropped. Removing waits for posts
// in progress on other threads, so no post reaches a sink that is being destroyed.
void set_program_sink(OutputSink* sink);

// What the program's C exports do: a null text posts nothing, an empty one posts an empty piece.
void post_output(const char* text, ColorRef color, bool has_color);
// The text, then "\n" as a separate piece, posted also when the text is null.
void post_output_with_newline(const char* text);

// A sink that forwards to the program sink, for code that prints but does not own the window.
class ProgramSink : public OutputSink {
 public:
  void post(std::string_view text, std::optional<ColorRef> color) override;
};

}  // namespace tarvelin::gui
