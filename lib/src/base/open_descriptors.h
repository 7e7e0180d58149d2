// The file descriptors the process holds open.
#pragma once

#include <cstddef>
#include <optional>

namespace tarvelin::base {

// How many descriptors the process holds open now, as /proc lists them; none when /proc cannot
// be read. Reading the list takes a descriptor: a process that has none free holds its whole
// limit, and that is the count. Costs a system call per few hundred descriptors held: a tenth
// of a millisecond at a thousand.
std::optional<std::size_t> open_descriptor_count() noexcept;

}  // namespace tarvelin::base
