/*
 * Makes SQLite's unix VFS meet one failed file creation. Arming it puts refusing_open in place of
 * the VFS's open call; that function fails the first creating open whose path has the armed
 * ending, disarms itself, and hands other opens to the call it replaced. Both sides share one
 * state under a mutex.
 */
#include "support/refused_sqlite_create.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace tarvelin::testing {
namespace {

using OpenCall = int (*)(const char*, int, int);

struct Refusal {
  std::mutex mutex;
  OpenCall passed_to = nullptr;
  std::string path_end;  // empty: nothing armed
  int refused = 0;
};

Refusal& refusal() {
  static Refusal state;
  return state;
}

int refusing_open(const char* path, int flags, int mode) {
  Refusal& state = refusal();
  OpenCall passed_to = nullptr;
  {
    const std::lock_guard lock(state.mutex);
    const std::string_view name(path);
    if ((flags & O_CREAT) != 0 && !state.path_end.empty() && name.ends_with(state.path_end)) {
      state.path_end.clear();
      ++state.refused;
      errno = EMFILE;
      return -1;
    }
    passed_to = state.passed_to;
  }
  return passed_to(path, flags, mode);
}

}  // namespace

void refuse_next_sqlite_create(std::string_view path_end) {
  Refusal& state = refusal();
  const std::lock_guard lock(state.mutex);
  // Only the first arming swaps the call: a second swap would save refusing_open as passed_to, and
  // it would then call itself without end.
  if (state.passed_to == nullptr) {
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    state.passed_to = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
    vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&refusing_open));
  }
  state.path_end = path_end;
}

int refused_sqlite_creates() {
  Refusal& state = refusal();
  const std::lock_guard lock(state.mutex);
  return state.refused;
}

}  // namespace tarvelin::testing
