#include "quarnel/log/log_sink.h"

#include <mutex>
#include <string>

namespace tarvelin {
namespace {

struct CallbackSlot {
  std::mutex mutex;
  LogCallback callback = nullptr;
};

// Never destroyed: threads may still log while the process exits.
CallbackSlot& callback_slot() {
  static CallbackSlot& slot = *new CallbackSlot;
  return slot;
}

// Set while this thread runs the callback, and so holds the callback mutex. A recursive mutex
// would let a nested line reach the host in the middle of the outer one; dropping it keeps
// every callback call whole.
thread_local bool t_in_callback = false;

struct CallbackScope {
  CallbackScope() noexcept { t_in_callback = true; }
  ~CallbackScope() { t_in_callback = false; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};

}  // namespace

void store_logging_callback(LogCallback callback) noexcept {
  CallbackSlot& slot = callback_slot();
  if (t_in_callback) {
    // The callback itself replaces the slot: this thread already holds the mutex further up
    // its stack, so locking again would hang.
    slot.callback = callback;
    return;
  }
  std::lock_guard lock(slot.mutex);
  slot.callback = callback;
}

void log_sink(std::string_view text) {
  if (t_in_callback) return;
  CallbackSlot& slot = callback_slot();
  std::lock_guard lock(slot.mutex);
  if (slot.callback == nullptr) return;
  const std::string buffer(text);  // the C text handed over: the copy ends in a NUL byte
  CallbackScope scope;
  slot.callback(buffer.c_str());
}

}  // namespace tarvelin
