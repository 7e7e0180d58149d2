// A TCP socket listening on 127.0.0.1 at a port the kernel picks: where the plain test
// servers take their connections.
#pragma once

namespace tarvelin::testing {

struct LoopbackListener {
  int socket = -1;
  int port = 0;
};

// The socket is close-on-exec and the caller's to close. Throws std::runtime_error naming
// `server` when no socket can listen there.
LoopbackListener listen_on_loopback(const char* server);

}  // namespace tarvelin::testing
