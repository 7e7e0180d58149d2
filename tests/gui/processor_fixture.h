// A command processor over a stub library, a recording sink and a recording window.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/command_processor.h"
#include "gui_fakes.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarvelin::gui::testing {

// The stub exports record into this state, which each test starts afresh.
struct StubState {
  std::vector<std::string> log_file_calls;
  bool log_file_result = true;
  int frees = 0;
};
inline StubState g_stub;

inline char* StubGetVersion() { return strdup("26.11.18"); }
inline void StubFreeString(char* text) {
  ++g_stub.frees;
  std::free(text);
}
inline bool StubSetLogFile(const char* path) {
  g_stub.log_file_calls.emplace_back(path);
  return g_stub.log_file_result;
}

class ProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_stub = StubState{};
    library.add("get_version", StubGetVersion);
    library.add("free_string", StubFreeString);
    library.add("set_log_file", StubSetLogFile);
  }

  // Every message the console printed ends its line, so no other thread's output, which comes
  // in whole messages too, can land inside a line.
  void TearDown() override {
    ResetProcessor();
    EXPECT_THAT(sink.unended(), ::testing::IsEmpty());
  }

  CommandProcessor& processor() {
    if (!processor_) processor_ = std::make_unique<CommandProcessor>(library, sink, bridge);
    return *processor_;
  }

  // The pieces a line prints after its four-piece echo. The crawls of earlier lines have ended
  // first: a crawl thread prints as it goes, and would print into this line's output.
  std::vector<Piece> Run(const char* line) {
    EXPECT_TRUE(processor().WaitForCrawls(std::chrono::seconds(10)));
    sink.clear();
    processor().DispatchCommand(line);
    return PrintedAfterEcho();
  }

  // The same, once every crawl the line started has ended too.
  std::vector<Piece> RunToTheEnd(const char* line) {
    Run(line);
    EXPECT_TRUE(processor().WaitForCrawls(std::chrono::seconds(10)));
    return PrintedAfterEcho();
  }

  // The text a line prints after its echo.
  std::string RunText(const char* line) {
    std::string text;
    for (const Piece& piece : Run(line)) text += piece.text;
    return text;
  }

  const AppConfig& config() { return processor().effective_config(); }

  // As a restart does: the next processor() reads the configuration file afresh.
  void ResetProcessor() {
    if (processor_) {
      EXPECT_TRUE(processor_->WaitForCrawls(std::chrono::seconds(10)));
    }
    processor_.reset();
  }

  std::vector<Piece> PrintedAfterEcho() const {
    std::vector<Piece> pieces = sink.pieces();
    if (pieces.size() >= 4 && pieces[1].text == "> ")
      pieces.erase(pieces.begin(), pieces.begin() + 4);
    return pieces;
  }

  // Each test has a configuration folder of its own: what one test saves, the next must not
  // load.
  tarvelin::testing::TempDir config_home;
  tarvelin::testing::ScopedEnvironment config_home_env{"XDG_CONFIG_HOME",
                                                       config_home.path().c_str()};
  FakeLibrary library;
  RecordingSink sink;
  RecordingBridge bridge;

 private:
  std::unique_ptr<CommandProcessor> processor_;
};

}  // namespace tarvelin::gui::testing
