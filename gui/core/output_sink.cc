#include "core/output_sink.h"

#include <mutex>

#include "core/crawl_error_watch.h"
#include "core/library_error_line.h"

namespace tarvelin::gui {

namespace {

// The program sink stands in for the window pointer that every output function reads; the
// mutex makes removing it wait for a post that already read it.
std::mutex g_sink_mutex;
OutputSink* g_sink = nullptr;

void post_to_program_sink(std::string_view text, std::optional<ColorRef> color) {
  std::lock_guard lock(g_sink_mutex);
  if (g_sink != nullptr) g_sink->post(text, color);
}

}  // namespace

void set_program_sink(OutputSink* sink) {
  std::lock_guard lock(g_sink_mutex);
  g_sink = sink;
}

void post_output(const char* text, ColorRef color, bool has_color) {
  if (text == nullptr) return;
  post_to_program_sink(text, has_color ? std::optional<ColorRef>(color) : std::nullopt);
}

void post_output_with_newline(const char* text) {
  // The library's log lines arrive here: a crawl's failure is read from them, and a line that
  // reports an error is shown in the error colour.
  if (text != nullptr) {
    NoteLibraryLogLine(text);
    if (const std::optional<std::string> error = LibraryErrorText(text)) {
      post_to_program_sink(*error, kErrorColor);
      post_to_program_sink("\n", std::nullopt);
      return;
    }
  }
  post_output(text, 0, false);
  post_to_program_sink("\n", std::nullopt);
}

void ProgramSink::post(std::string_view text, std::optional<ColorRef> color) {
  post_to_program_sink(text, color);
}

}  // namespace tarvelin::gui
