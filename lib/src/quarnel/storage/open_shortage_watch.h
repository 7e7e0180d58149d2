// What SQLite's own opening of files met on this thread. The unix VFS, refused a read-write open
// for want of a descriptor, tries the file again read-only and reports what that try met: for a
// file not there yet (a new database, its journal, -wal or -shm) no such file, for one that is
// there a read-only file. Either way the shortage is lost. So the VFS's "open" system call is
// wrapped, once for the process, by one that calls it unchanged and counts, per thread, the
// opens refused for want of a descriptor.
#pragma once

#include <cstdint>

namespace tarvelin::storage {

// The opens SQLite makes on this thread from the watch's construction on. Watches may nest.
class OpenShortageWatch {
 public:
  // Wraps SQLite's "open" on the first watch of the process, before its first database opens.
  OpenShortageWatch() noexcept;

  // EMFILE or ENFILE when an open SQLite made on this thread since construction was refused for
  // want of a descriptor (the latest such refusal), else 0.
  int shortage() const noexcept;

 private:
  std::uint64_t refusals_before_;
};

}  // namespace tarvelin::storage
