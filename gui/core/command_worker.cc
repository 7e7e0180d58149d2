#include "core/command_worker.h"

#include <system_error>
#include <utility>

namespace tarvelin::gui {

CommandWorker::~CommandWorker() {
  if (thread_.joinable()) thread_.join();
}

bool CommandWorker::Start(std::string line, Command command) {
  // The previous command has told the window it finished; its thread is at its end.
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  try {
    thread_ = std::thread([this, line = std::move(line), command = std::move(command)] {
      command(line);
      ui_.command_finished();
      // From here on the thread touches only this object, which joins it before it goes.
      std::lock_guard lock(mutex_);
      running_ = false;
      idle_.notify_all();
    });
  } catch (const std::system_error&) {
    std::lock_guard lock(mutex_);
    running_ = false;
    return false;
  }
  return true;
}

bool CommandWorker::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [this] { return !running_; });
}

}  // namespace tarvelin::gui
