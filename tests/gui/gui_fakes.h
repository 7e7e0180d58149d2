// Stand-ins for the world around the console's core: a library made of stub exports, a sink
// that records every piece of output, and a window that records what commands ask of it.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/id_source.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "core/ui_bridge.h"

namespace tarvelin::gui {

inline void PrintTo(const OutputPiece& piece, std::ostream* os) {
  *os << '"' << piece.text << '"';
  if (piece.color) *os << " in " << std::hex << *piece.color << std::dec;
}

}  // namespace tarvelin::gui

namespace tarvelin::gui::testing {

// Exports by name; tests add the stub functions a case needs.
class FakeLibrary : public LibraryBinding {
 public:
  template <typename Fn>
  void add(const std::string& name, Fn* function) {
    exports_[name] = reinterpret_cast<void*>(function);
  }
  void* lookup(const char* name) const override {
    const auto found = exports_.find(name);
    return found == exports_.end() ? nullptr : found->second;
  }

 private:
  std::map<std::string, void*> exports_;
};

using Piece = OutputPiece;

inline constexpr ColorRef kRed = 0x5555FF;
inline constexpr ColorRef kGreen = 0x00FF00;
inline constexpr ColorRef kYellow = 0x00FFFF;
inline constexpr ColorRef kTeal = 0xB0C94E;
inline constexpr ColorRef kWhite = 0xFFFFFF;

inline Piece Plain(std::string text) { return Piece{std::move(text), std::nullopt}; }
inline Piece Colored(std::string text, ColorRef color) { return Piece{std::move(text), color}; }

// Records every piece in order, and each message's text.
class RecordingSink : public OutputSink {
 public:
  using OutputSink::post;
  void post(OutputMessage message) override {
    std::lock_guard lock(mutex_);
    std::string& text = messages_.emplace_back();
    for (Piece& piece : message) {
      text += piece.text;
      pieces_.push_back(std::move(piece));
    }
    if (!text.empty() && !text.ends_with('\n')) unended_.push_back(text);
  }
  std::vector<Piece> pieces() const {
    std::lock_guard lock(mutex_);
    return pieces_;
  }
  // The text of each message, in order.
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // The messages that left their last line open, since the sink was made (clear() keeps them):
  // a line finished by a later message could take another thread's output in between.
  std::vector<std::string> unended() const {
    std::lock_guard lock(mutex_);
    return unended_;
  }
  // Every piece's text, in order.
  std::string text() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const Piece& piece : pieces_) all += piece.text;
    return all;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    pieces_.clear();
    messages_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Piece> pieces_;
  std::vector<std::string> messages_;
  std::vector<std::string> unended_;
};

class RecordingBridge : public UiBridge {
 public:
  void command_finished() override { ++finished; }
  void crawl_finished(const CrawlOutcome& outcome) override {
    std::lock_guard lock(outcomes_mutex);
    outcomes.push_back(outcome);
    ++crawls_finished;
  }
  void clear_output() override {
    ++clears;
    if (sink != nullptr) sink->post("<clear>\n", std::nullopt);
  }
  void close() override { ++closes; }
  std::optional<std::string> pick_folder(std::string_view title) override {
    picker_titles.emplace_back(title);
    return folder_answer;
  }
  std::optional<std::string> pick_open_file(std::string_view title) override {
    picker_titles.emplace_back(title);
    return file_answer;
  }
  std::optional<std::string> pick_save_file(std::string_view title) override {
    picker_titles.emplace_back(title);
    return file_answer;
  }

  std::atomic<int> finished = 0;
  std::atomic<int> crawls_finished = 0;
  std::mutex outcomes_mutex;
  std::vector<CrawlOutcome> outcomes;
  int clears = 0;
  int closes = 0;
  std::vector<std::string> picker_titles;
  std::optional<std::string> folder_answer;
  std::optional<std::string> file_answer;
  // When set, a clear is recorded in the output, so tests see its order among the pieces.
  RecordingSink* sink = nullptr;
};

// A clock that stands still until a test moves it.
class FakeClock : public Clock {
 public:
  std::time_t now() const override { return time; }
  std::time_t time = 1767225600;  // 2026-01-01 00:00:00 UTC
};

// Ids 00000000000000000000000000000001, ...02, and so on.
class SequentialIds : public IdSource {
 public:
  std::string NewSessionId() override {
    const std::string number = std::to_string(++count_);
    return std::string(32 - number.size(), '0') + number;
  }

 private:
  int count_ = 0;
};

}  // namespace tarvelin::gui::testing
