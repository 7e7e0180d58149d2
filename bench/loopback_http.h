// The loopback sites of the crawl benchmarks: plain HTTP/1.1 with keep-alive, served from a
// child process so that the crawl's own figures (getrusage) hold the crawl alone.
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "loopback_listener.h"

namespace tarvelin::bench {

// The whole response (status line, headers and body) to one request.
using HttpAnswer = std::function<std::string(std::string_view method, std::string_view path)>;

inline bool send_all(int connection, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Answers the requests of one keep-alive connection (their bodies are not read) until the
// client closes it or `most_answers` are sent; the last of those says "Connection: close".
inline void serve_http_connection_for(int connection, const HttpAnswer& answer,
                                      std::size_t most_answers) {
  std::string buffer;
  char chunk[8192];
  for (std::size_t answered = 0; answered < most_answers; ++answered) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
      if (n <= 0) {
        close(connection);
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    const std::size_t method_end = head.find(' ');
    const std::size_t path_end = head.find(' ', method_end + 1);
    const std::string_view method = std::string_view(head).substr(0, method_end);
    const std::string_view path =
        std::string_view(head).substr(method_end + 1, path_end - method_end - 1);
    std::string response = answer(method, path);
    if (answered + 1 == most_answers) {
      response.insert(response.find("\r\n") + 2, "Connection: close\r\n");
    }
    if (!send_all(connection, response)) break;
  }
  close(connection);
}

// Answers the requests of one keep-alive connection until the client closes it.
inline void serve_http_connection(int connection, const HttpAnswer& answer) {
  serve_http_connection_for(connection, answer, SIZE_MAX);
}

// A site in a child process, one thread per connection, until the object dies. It counts the
// connections it accepts in memory it shares with this process.
class LoopbackSite {
 public:
  explicit LoopbackSite(HttpAnswer answer, const char* process_name = "site") {
    void* shared = mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    accepted_ = shared == MAP_FAILED ? nullptr : new (shared) std::atomic<std::size_t>(0);
    const LoopbackListener listening = listen_on_loopback(256);
    port_ = listening.port;
    child_ = fork();
    if (child_ == 0) {
      prctl(PR_SET_NAME, process_name);  // so a profile tells the site from the crawl
      for (;;) {
        const int connection = accept(listening.socket, nullptr, nullptr);
        if (connection < 0) continue;
        if (accepted_ != nullptr) ++*accepted_;
        std::thread(serve_http_connection, connection, answer).detach();
      }
    }
    close(listening.socket);
  }
  ~LoopbackSite() {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    if (accepted_ != nullptr) munmap(accepted_, sizeof *accepted_);
  }

  // The connections accepted so far.
  std::size_t accepted_connections() const { return accepted_ != nullptr ? accepted_->load() : 0; }
  LoopbackSite(const LoopbackSite&) = delete;
  LoopbackSite& operator=(const LoopbackSite&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  int port_ = 0;
  pid_t child_ = -1;
  std::atomic<std::size_t>* accepted_ = nullptr;
};

}  // namespace tarvelin::bench
