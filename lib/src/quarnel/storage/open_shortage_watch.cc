#include "quarnel/storage/open_shortage_watch.h"

#include <dlfcn.h>
#include <link.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>

#include "base/descriptor_shortage.h"

namespace tarvelin::storage {
namespace {

using OpenCall = int (*)(const char*, int, int);

// The opens of this thread that were refused for want of a descriptor: how many, and the errno
// of the latest.
struct Refusals {
  std::uint64_t count = 0;
  int latest = 0;
};
thread_local Refusals this_thread_refusals;

// The call the wrapper passes each open to, set once before the wrapper is put in place.
std::atomic<OpenCall> wrapped_open{nullptr};

int watched_open(const char* path, int flags, int mode) {
  const int descriptor = wrapped_open.load(std::memory_order_acquire)(path, flags, mode);
  if (descriptor < 0) {
    const int error = errno;
    if (base::is_descriptor_shortage(error)) {
      ++this_thread_refusals.count;
      this_thread_refusals.latest = error;
    }
    errno = error;
  }
  return descriptor;
}

// SQLite's table of calls would point into freed code were this library unloaded while SQLite
// stays (a host that uses SQLite itself): the wrapper's library is kept loaded for the process's
// life, its handle never closed. The program itself, whose name is empty, is never unloaded.
bool keep_loaded() {
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(reinterpret_cast<void*>(&watched_open), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return false;
  }
  if (map->l_name == nullptr || map->l_name[0] == '\0') return true;
  return ::dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

// Every unix VFS of SQLite shares one table of system calls. Where the wrapper cannot go in, the
// watch sees nothing and what SQLite reports is all there is.
bool wrap_sqlite_open() {
  sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
  if (vfs == nullptr || vfs->iVersion < 3 || vfs->xGetSystemCall == nullptr) return false;
  const auto current = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
  if (current == nullptr || !keep_loaded()) return false;
  wrapped_open.store(current, std::memory_order_release);
  return vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&watched_open)) ==
         SQLITE_OK;
}

}  // namespace

OpenShortageWatch::OpenShortageWatch() noexcept {
  [[maybe_unused]] static const bool wrapped = wrap_sqlite_open();
  refusals_before_ = this_thread_refusals.count;
}

int OpenShortageWatch::shortage() const noexcept {
  return this_thread_refusals.count != refusals_before_ ? this_thread_refusals.latest : 0;
}

}  // namespace tarvelin::storage
