// A file SQLite cannot create the first time for want of a descriptor, as when a host held every
// descriptor for that one moment: the unix VFS's "open" system call is replaced by one that
// refuses the next creation of that file with EMFILE and passes every other open through.
#pragma once

#include <string_view>

namespace tarvelin::testing {

// Refuses, once, the next open with O_CREAT of a path that ends with `path_end` (a database's
// name, or "-wal", "-shm"). The replacement goes over what the VFS calls now, so a process arms
// it before its first database opens, for what the library puts over the call to see the
// refusal: a test runs it in a process of its own.
void refuse_next_sqlite_create(std::string_view path_end);

// How many creations were refused so far.
int refused_sqlite_creates();

}  // namespace tarvelin::testing
