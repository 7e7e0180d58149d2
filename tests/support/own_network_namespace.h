// A network namespace of the calling thread's own, for a test that counts the connections it
// tries: nothing listens there that the test did not start, and the kernel's TCP counters count
// what the thread, and the threads it starts, try, and nothing of the other tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvelin::testing {

// Moves the calling thread, and what it starts after, into a new network namespace whose
// loopback interface (127.0.0.1) is up. Returns an empty text, or why it could not be done.
std::string enter_own_network_namespace();

// How many TCP connections the calling thread's network namespace has tried to open (the
// kernel's ActiveOpens: a refused one counts as well); none when that cannot be read.
std::optional<std::uint64_t> tcp_connections_tried();

}  // namespace tarvelin::testing
