/*
 * Checks that a command runs on a thread other than the caller's, that its end is reported through
 * the bridge, and that destroying the worker waits for a running command.
 */
#include "core/command_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "gui_fakes.h"

namespace tarvelin::gui::testing {
namespace {

TEST(CommandWorkerTest, RunsTheLineOnItsOwnThreadThenReportsTheEnd) {
  RecordingBridge bridge;
  // The command blocks on this promise, so the checks made before its release cannot race with its
  // end.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The command writes these through references, so they are declared outside the block and
  // outlive the worker.
  std::thread::id ran_on;
  std::string ran_line;
  {
    CommandWorker worker(bridge);
    ASSERT_TRUE(worker.Start("version", [&](const std::string& line) {
      ran_on = std::this_thread::get_id();
      ran_line = line;
      released.wait();
    }));
    EXPECT_FALSE(worker.WaitFor(std::chrono::milliseconds(10)));
    EXPECT_EQ(bridge.finished.load(), 0);
    release.set_value();
    EXPECT_TRUE(worker.WaitFor(std::chrono::seconds(10)));
    EXPECT_EQ(bridge.finished.load(), 1);

    ASSERT_TRUE(worker.Start("help", [&](const std::string& line) { ran_line = line; }));
  }  // the worker waits for its command before it goes
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(ran_line, "help");
  EXPECT_EQ(bridge.finished.load(), 2);
}

}  // namespace
}  // namespace tarvelin::gui::testing
