// The road of output from any thread to the window: the program's output functions, the
// program sink and the batching queue, which keep each message whole while threads print at
// once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/console_printer.h"
#include "core/output_batcher.h"
#include "core/output_sink.h"
#include "gui_fakes.h"
#include "processor_fixture.h"

namespace tarvelin::gui::testing {
namespace {

class ProgramSinkTest : public ::testing::Test {
 protected:
  void SetUp() override { set_program_sink(&sink); }
  void TearDown() override { set_program_sink(nullptr); }
  RecordingSink sink;
};

TEST_F(ProgramSinkTest, OutputFunctionsCopyTheirPieces) {
  post_output("plain", 0x123456, false);
  post_output("green", 0x00FF00, true);
  post_output("", 0, false);
  post_output(nullptr, 0, false);
  post_output(nullptr, 0x00FF00, true);
  post_output_with_newline("line");
  post_output_with_newline(nullptr);
  EXPECT_EQ(sink.pieces(), (std::vector<Piece>{{"plain", std::nullopt},
                                               {"green", 0x00FF00},
                                               {"", std::nullopt},
                                               {"line", std::nullopt},
                                               {"\n", std::nullopt},
                                               {"\n", std::nullopt}}));
  // A log line and its line break are one message.
  EXPECT_EQ(sink.messages(), (std::vector<std::string>{"plain", "green", "", "line\n", "\n"}));
}

// The library's lines that report an error are shown in the error colour, whatever colour the
// message catalogue gives them; other lines keep theirs.
TEST_F(ProgramSinkTest, LibraryErrorLinesAreShownInTheErrorColour) {
  struct Case {
    const char* line;
    std::optional<std::string> error_text;  // none: passed on as it is
  };
  for (const Case& c : {
           Case{"\\x1b[92mError during crawl: Invalid URL\\x1b[0m",
                "Error during crawl: Invalid URL"},
           Case{"CRAWL ERROR: No page was stored: the page limit is 0",
                "CRAWL ERROR: No page was stored: the page limit is 0"},
           Case{"\\x1b[92mHTTP error 404 for URL: https://a.test/x\\x1b[0m",
                "HTTP error 404 for URL: https://a.test/x"},
           Case{"Export error: disk full", "Export error: disk full"},
           Case{"\\x1b[91mError analyzing page https://a.test/: refused\\x1b[0m",
                "Error analyzing page https://a.test/: refused"},
           Case{"\\x1b[92mCrawl completed successfully!\\x1b[0m Crawl ID: 7", std::nullopt},
           Case{"Fetching URL: https://a.test/error-page", std::nullopt},
           Case{"Crawl data saved to: /tmp/errors/crawl.db", std::nullopt},
       }) {
    sink.clear();
    post_output_with_newline(c.line);
    const std::vector<Piece> expected =
        c.error_text ? std::vector<Piece>{{*c.error_text, 0x5555FF}, {"\n", std::nullopt}}
                     : std::vector<Piece>{{c.line, std::nullopt}, {"\n", std::nullopt}};
    EXPECT_EQ(sink.pieces(), expected) << c.line;
  }
}

TEST_F(ProgramSinkTest, WithoutASinkTextIsDropped) {
  set_program_sink(nullptr);
  post_output("lost", 0, false);
  post_output_with_newline("lost too");
  ProgramSink().post("and this", 0x00FF00);
  EXPECT_TRUE(sink.pieces().empty());
}

// Removing the sink while other threads print: no post reaches the sink after the removal
// returned (the sink below is poisoned then), and nothing crashes.
TEST(ProgramSinkRemovalTest, NoPostAfterRemoval) {
  class GuardedSink : public OutputSink {
   public:
    using OutputSink::post;
    void post(OutputMessage) override {
      if (removed.load()) late.store(true);
      received.fetch_add(1);
    }
    std::atomic<bool> removed = false;
    std::atomic<bool> late = false;
    std::atomic<int> received = 0;
  } guarded;
  set_program_sink(&guarded);
  constexpr int kPrinters = 4;
  std::atomic<bool> stop = false;
  std::atomic<long> printed[kPrinters] = {};
  std::vector<std::thread> printers;
  for (int t = 0; t < kPrinters; ++t) {
    printers.emplace_back([&stop, &count = printed[t]] {
      while (!stop.load()) {
        post_output_with_newline("log line");
        count.fetch_add(1);
      }
    });
  }
  // The printers are printing into the sink before it is removed...
  while (guarded.received.load() < 100) std::this_thread::yield();
  set_program_sink(nullptr);
  guarded.removed = true;
  // ...and goes on printing after the removal returned.
  long after_removal[kPrinters];
  for (int t = 0; t < kPrinters; ++t) after_removal[t] = printed[t].load();
  for (int t = 0; t < kPrinters; ++t) {
    while (printed[t].load() < after_removal[t] + 100) std::this_thread::yield();
  }
  stop = true;
  for (std::thread& printer : printers) printer.join();
  EXPECT_FALSE(guarded.late.load());
}

// Commands print while another thread prints as a crawl does: the library's log lines and the
// crawl thread's labelled lines. Every line of either comes out whole: a label with its text, a
// line printed in several colours, a log line with its line break.
class ConsoleLinesTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    set_program_sink(&sink);
  }
  void TearDown() override {
    set_program_sink(nullptr);
    ProcessorTest::TearDown();
  }

  static std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
};

TEST_F(ConsoleLinesTest, AnotherThreadsOutputNeverLandsInsideALine) {
  // Labelled lines followed by lines in several colours (a usage, "Did you mean", the help hint),
  // and the help, echo included.
  const std::vector<std::string> commands = {"crawl", "set",     "set nosuch 1",
                                             "ask",   "verzion", "help"};
  std::set<std::string> command_lines;
  for (const std::string& command : commands) {
    sink.clear();
    processor().DispatchCommand(command.c_str());
    for (std::string& line : LinesOf(sink.text())) command_lines.insert(std::move(line));
  }
  const std::string log_line = "Fetching URL: https://shop.test/a";
  const std::string crawl_line = "Error: The crawl stopped";
  ASSERT_FALSE(command_lines.contains(log_line) || command_lines.contains(crawl_line));

  sink.clear();
  std::atomic<bool> stop = false;
  std::atomic<int> printed = 0;
  std::thread crawl([&] {
    ProgramSink program_sink;
    const ConsolePrinter printer(program_sink);
    while (!stop.load()) {
      post_output_with_newline(log_line.c_str());
      printer.error("The crawl stopped\n");
      printed.fetch_add(1);
    }
  });
  // However the threads are scheduled, the commands print beside many of the crawl's lines.
  for (int round = 0; round < 50 || printed.load() < 1000; ++round) {
    for (const std::string& command : commands) processor().DispatchCommand(command.c_str());
  }
  stop = true;
  crawl.join();

  std::set<std::string> broken;
  for (std::string& line : LinesOf(sink.text())) {
    if (line != log_line && line != crawl_line && !command_lines.contains(line)) {
      broken.insert(std::move(line));
    }
  }
  EXPECT_THAT(broken, ::testing::IsEmpty());
}

std::vector<OutputEntry> TakeAll(OutputBatcher& batcher) {
  std::vector<OutputEntry> taken;
  while (std::optional<OutputEntry> entry = batcher.take_next()) taken.push_back(std::move(*entry));
  return taken;
}

TEST(OutputBatcherTest, KeepsPostingOrderAndWakesOncePerBatch) {
  int wakes = 0;
  OutputBatcher batcher([&wakes] { ++wakes; });
  batcher.post("a", std::nullopt);
  batcher.post(OutputMessage{{"Error: ", 0x5555FF}, {"b\n", std::nullopt}});
  batcher.post_clear();
  batcher.post("c", std::nullopt);
  EXPECT_EQ(wakes, 1);
  ASSERT_EQ(batcher.take_next()->message, (OutputMessage{{"a", std::nullopt}}));
  batcher.post("d", std::nullopt);  // the window thread is still taking: no wake
  batcher.post("e", std::nullopt);
  EXPECT_EQ(wakes, 1);
  const std::vector<OutputEntry> rest = TakeAll(batcher);
  ASSERT_EQ(rest.size(), 5u);
  // A message is one entry, its pieces in order.
  EXPECT_EQ(rest[0].message, (OutputMessage{{"Error: ", 0x5555FF}, {"b\n", std::nullopt}}));
  EXPECT_TRUE(rest[1].clear);
  EXPECT_EQ(rest[2].message, (OutputMessage{{"c", std::nullopt}}));
  EXPECT_EQ(rest[3].message, (OutputMessage{{"d", std::nullopt}}));
  EXPECT_EQ(rest[4].message, (OutputMessage{{"e", std::nullopt}}));
  EXPECT_FALSE(batcher.take_next().has_value());
  batcher.post("f", std::nullopt);  // it found the queue empty: the next post wakes it
  EXPECT_EQ(wakes, 2);
}

TEST(OutputBatcherTest, EntriesLeftAtTheEndAreReleased) {
  OutputBatcher batcher([] {});
  batcher.post(std::string(1000, 'x'), std::nullopt);
  batcher.post("y", std::nullopt);
  ASSERT_TRUE(batcher.take_next().has_value());
  batcher.post("z", std::nullopt);
}  // the sanitizer run reports a leak if the destructor misses either list

// Each thread's pieces arrive in its own order and none is lost, while the window thread
// takes as they come and waits for a wake whenever it found the queue empty.
TEST(OutputBatcherTest, ManyThreadsLoseNothing) {
  std::atomic<int> wakes = 0;
  OutputBatcher batcher([&wakes] { ++wakes; });
  constexpr int kThreads = 4;
  constexpr int kPieces = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&batcher, t] {
      for (int i = 0; i < kPieces; ++i) {
        batcher.post(std::to_string(t) + ":" + std::to_string(i), std::nullopt);
      }
    });
  }
  std::vector<int> next(kThreads, 0);
  int taken = 0;
  int wakes_seen = 0;
  while (taken < kThreads * kPieces) {
    if (wakes.load() == wakes_seen) {
      std::this_thread::yield();
      continue;
    }
    wakes_seen = wakes.load();
    for (const OutputEntry& entry : TakeAll(batcher)) {
      const std::string& text = entry.message.at(0).text;
      const int thread = text[0] - '0';
      EXPECT_EQ(text.substr(2), std::to_string(next[thread]));
      ++next[thread];
      ++taken;
    }
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(taken, kThreads * kPieces);
  EXPECT_FALSE(batcher.take_next().has_value());
}

}  // namespace
}  // namespace tarvelin::gui::testing
