// The file descriptors the process holds open.
#pragma once

#include <cstddef>
#include <optional>

namespace tarvelin::base {

// How many descriptors below the descriptor limit the process holds open now: those take the
// room that new descriptors need. Under a limit of a few thousand, the descriptors are asked
// after in turn, a few hundred per system call, which takes no descriptor: listing /proc takes
// one, which, where only one is free, another thread's socket finds taken. Above it they are
// read from /proc, which costs a system call per few hundred descriptors held (a tenth of a
// millisecond at a thousand) rather than per few hundred below the limit; where /proc cannot be
// read (a sandbox may hide it, and a process holding its whole limit cannot list it), they are
// asked after in turn up to the 65,536th; none when that fails too.
std::optional<std::size_t> open_descriptor_count() noexcept;

// The descriptors the process could open now: its limit less those it holds below it, or the
// whole limit when they cannot be counted.
std::size_t free_descriptor_count() noexcept;

}  // namespace tarvelin::base
