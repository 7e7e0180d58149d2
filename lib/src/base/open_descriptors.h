// The file descriptors the process holds open.
#pragma once

#include <cstddef>
#include <optional>

namespace tarvelin::base {

// How many descriptors below the descriptor limit the process holds open now: those take the
// room that new descriptors need. Read from /proc, which costs a system call per few hundred
// descriptors held (a tenth of a millisecond at a thousand). Where /proc cannot be read (a
// sandbox may hide it, and listing it takes a descriptor that a process holding its whole limit
// does not have), the descriptors are asked after in turn, a few hundred per system call, up to
// the 65,536th; none when that fails too.
std::optional<std::size_t> open_descriptor_count() noexcept;

// The descriptors the process could open now: its limit less those it holds below it, or the
// whole limit when they cannot be counted.
std::size_t free_descriptor_count() noexcept;

}  // namespace tarvelin::base
