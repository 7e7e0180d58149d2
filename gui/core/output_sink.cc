#include "core/output_sink.h"

#include <mutex>
#include <utility>

#include "core/crawl_error_watch.h"
#include "core/library_error_line.h"

namespace tarvelin::gui {

namespace {

// The program sink stands in for the window pointer that every output function reads; the
// mutex makes removing it wait for a post that already read it.
std::mutex g_sink_mutex;
OutputSink* g_sink = nullptr;

void post_to_program_sink(OutputMessage message) {
  std::lock_guard lock(g_sink_mutex);
  if (g_sink != nullptr) g_sink->post(std::move(message));
}

}  // namespace

void OutputSink::post(std::string_view text, std::optional<ColorRef> color) {
  OutputMessage message;
  message.push_back(OutputPiece{std::string(text), color});
  post(std::move(message));
}

void set_program_sink(OutputSink* sink) {
  std::lock_guard lock(g_sink_mutex);
  g_sink = sink;
}

void post_output(const char* text, ColorRef color, bool has_color) {
  if (text == nullptr) return;
  OutputMessage message;
  message.push_back(OutputPiece{text, has_color ? std::optional<ColorRef>(color) : std::nullopt});
  post_to_program_sink(std::move(message));
}

void post_output_with_newline(const char* text) {
  OutputMessage message;
  message.reserve(2);
  // The library's log lines arrive here: a crawl's failure is read from them, and a line that
  // reports an error is shown in the error colour.
  if (text != nullptr) {
    NoteLibraryLogLine(text);
    if (std::optional<std::string> error = LibraryErrorText(text)) {
      message.push_back(OutputPiece{std::move(*error), kErrorColor});
    } else {
      message.push_back(OutputPiece{text, std::nullopt});
    }
  }
  message.push_back(OutputPiece{"\n", std::nullopt});
  post_to_program_sink(std::move(message));
}

void ProgramSink::post(OutputMessage message) { post_to_program_sink(std::move(message)); }

}  // namespace tarvelin::gui
