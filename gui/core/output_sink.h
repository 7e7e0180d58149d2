// Where the console's output goes: messages of UTF-8 text, each piece plain or in one colour.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/console_colors.h"

namespace tarvelin::gui {

// Plain text (no colour) is shown through the ANSI colour parser; coloured text is shown as it
// is.
struct OutputPiece {
  std::string text;
  std::optional<ColorRef> color;
  bool operator==(const OutputPiece&) const = default;
};

// Pieces that are read together: a label and its text, or a line printed in pieces. A message
// is shown whole, so another thread's output never lands inside it.
using OutputMessage = std::vector<OutputPiece>;

// Callable from any thread; never waits for the window thread. Messages from one thread are
// shown in the order they were posted.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void post(OutputMessage message) = 0;
  // A message of one piece.
  void post(std::string_view text, std::optional<ColorRef> color);
};

// The program's one output road. The window installs its sink while it exists and removes it
// before it goes away; text posted when none is installed is dropped. Removing waits for posts
// in progress on other threads, so no post reaches a sink that is being destroyed.
void set_program_sink(OutputSink* sink);

// What the program's C exports do: a null text posts nothing, an empty one posts an empty piece.
void post_output(const char* text, ColorRef color, bool has_color);
// The text and its "\n" as one message (the "\n" alone when the text is null): a log line of
// the library is never split by other output.
void post_output_with_newline(const char* text);

// A sink that forwards to the program sink, for code that prints but does not own the window.
class ProgramSink : public OutputSink {
 public:
  using OutputSink::post;
  void post(OutputMessage message) override;
};

}  // namespace tarvelin::gui
