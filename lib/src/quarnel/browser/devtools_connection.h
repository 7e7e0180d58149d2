// A client connection to a browser's DevTools endpoint: JSON commands, their replies and the
// events in between, over one WebSocket on the loopback interface. Messages are read only
// while a caller waits, on the caller's thread; every wait ends by its deadline, and a
// connection that breaks (the browser died) fails every wait at once. One thread at a time
// uses a connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quarnel/browser/browser_error.h"
#include "quarnel/browser/devtools_endpoint.h"

namespace tarvelin::browser {

class DevToolsConnection {
 public:
  // Receives the events of one session: the method name and its parameters.
  using EventHandler = std::function<void(std::string_view method, const nlohmann::json& params)>;

  // A larger message (a huge rendered document) breaks the connection rather than the memory.
  static constexpr std::size_t kMaxMessageBytes = 64 * 1024 * 1024;

  static BrowserResult<std::unique_ptr<DevToolsConnection>> open(const DevToolsEndpoint& endpoint,
                                                                 Deadline deadline);
  ~DevToolsConnection();
  DevToolsConnection(const DevToolsConnection&) = delete;
  DevToolsConnection& operator=(const DevToolsConnection&) = delete;

  // Sends a command to the session `session_id` (the browser itself when empty); returns the
  // command's id for take_reply.
  BrowserResult<std::uint64_t> send(std::string_view method, nlohmann::json params,
                                    const std::string& session_id, Deadline deadline);
  // The reply to command `id` once it has arrived: its "result" object, or the error the
  // browser answered with. Taken only once.
  std::optional<BrowserResult<nlohmann::json>> take_reply(std::uint64_t id);

  // Reads and dispatches messages until `done()` holds (true) or the deadline passes (false).
  // Fails when the connection is lost.
  BrowserResult<bool> wait_until(const std::function<bool()>& done, Deadline deadline);

  // send, then wait for the reply.
  BrowserResult<nlohmann::json> call(std::string_view method, nlohmann::json params,
                                     const std::string& session_id, Deadline deadline);

  // Events of `session_id` go to `handler` (called inside wait_until) until cleared.
  void set_event_handler(const std::string& session_id, EventHandler handler);
  void clear_event_handler(const std::string& session_id);

  // Closes the socket; every later call fails.
  void close() noexcept;

 private:
  struct Impl;
  explicit DevToolsConnection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvelin::browser
