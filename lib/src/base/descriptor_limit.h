// The process's limit on open file descriptors (RLIMIT_NOFILE).
#pragma once

#include <cstddef>

namespace tarvelin::base {

// The soft limit now: the number of descriptors the process may hold open.
std::size_t descriptor_limit() noexcept;

// Raises the soft limit to the hard one, once per process (later calls change nothing), and
// returns the soft limit. Desktop sessions start programs with a soft limit of 1,024 and a far
// higher hard one, which a program may take up to. Neither the library nor the desktop program
// hands a descriptor to select(), whose sets end at 1,024: libcurl, Boost.Asio and Qt wait
// with poll or epoll, and SQLite does not wait on descriptors.
std::size_t raise_descriptor_limit() noexcept;

}  // namespace tarvelin::base
