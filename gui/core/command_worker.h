// Runs submitted lines on a worker thread, one at a time, so the window stays responsive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/ui_bridge.h"

namespace tarvelin::gui {

class CommandWorker {
 public:
  using Command = std::function<void(const std::string&)>;

  explicit CommandWorker(UiBridge& ui) : ui_(ui) {}
  // Waits for a running command: the library it calls must stay loaded until it returns.
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // Runs `command` with the line on a new thread, then tells the window with
  // `command_finished`. The caller starts one line at a time (it waits for command_finished).
  // False when no thread could be started; the caller then has nothing to wait for.
  bool Start(std::string line, Command command);

  // True once no command runs; waits at most `timeout`.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  UiBridge& ui_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable idle_;
  bool running_ = false;
};

}  // namespace tarvelin::gui
