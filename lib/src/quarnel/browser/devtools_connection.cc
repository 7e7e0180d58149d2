// Debian's Boost 1.74 Asio misses this include under C++20; it must come first.
#include <utility>

#include "quarnel/browser/devtools_connection.h"

#include <string>
#include <unordered_map>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "quarnel/browser/devtools_json.h"

namespace tarvelin::browser {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using nlohmann::json;

// The outcome of one asynchronous step, shared with its handler so that a handler that runs
// after its waiter gave up touches nothing that is gone.
struct Completion {
  bool done = false;
  beast::error_code error;
};

}  // namespace

// The state behind one connection, driven by whichever thread calls in: handlers run only inside
// run_until, so nothing is locked, and replies and events are taken in only while some call waits.
struct DevToolsConnection::Impl {
  // Declared before the socket, so it is destroyed after it: the socket needs its context to the
  // end.
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> socket{io};
  beast::flat_buffer incoming;
  std::optional<std::string> broken;  // why the connection is lost
  std::uint64_t next_id = 1;
  std::unordered_map<std::uint64_t, BrowserResult<json>> replies;
  // Keyed by session id; the empty string stands for events that name no session.
  std::unordered_map<std::string, EventHandler> handlers;

  ~Impl() { shut(); }

  // Drops the TCP connection without a WebSocket closing handshake, so it never waits for the
  // browser. Operations still pending complete with an error the next time the context runs.
  void shut() noexcept {
    beast::error_code ignored;
    socket.next_layer().close(ignored);
  }

  void lose(std::string why) {
    // The first reason wins. After a time-out the closed socket also fails the pending read, which
    // calls lose() again, yet callers still see "Timed out ...".
    if (!broken) broken = std::move(why);
    shut();
  }

  // Runs handlers until `done()` holds or the deadline passes; false on the deadline.
  bool run_until(const std::function<bool()>& done, Deadline deadline) {
    // Tested before the deadline, so a condition that already holds succeeds even when the time is
    // up.
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // A context that ran out of work stays stopped and would run nothing more until restarted.
      if (io.stopped()) io.restart();
      // Out of work (the connection is closed): nothing can change any more.
      if (io.run_one_until(deadline) == 0 && io.stopped()) return done();
    }
    return true;
  }

  // Waits for one operation's completion; on the deadline the connection is given up, which
  // also completes the operation (aborted) before this returns.
  bool finish(const std::shared_ptr<Completion>& completion, Deadline deadline,
              std::string_view what) {
    if (!run_until([&] { return completion->done; }, deadline)) {
      lose(std::string("Timed out ") + std::string(what));
      // One more second at most, with the socket closed, lets the aborted handler run now rather
      // than in a later wait.
      run_until([&] { return completion->done; },
                std::chrono::steady_clock::now() + std::chrono::seconds(1));
      return false;
    }
    if (completion->error) {
      lose(std::string("DevTools connection failed ") + std::string(what) + ": " +
           completion->error.message());
      return false;
    }
    return true;
  }

  // Keeps a single read going: each one starts the next after its message is handled, until the
  // connection is lost. No read is pending during dispatch(), so an event handler must not wait
  // for a reply.
  void read_next() {
    if (broken) return;
    socket.async_read(incoming, [this](beast::error_code error, std::size_t) {
      if (error) {
        lose(error == websocket::error::closed || error == asio::error::eof
                 ? "The browser closed its DevTools connection"
                 : "The DevTools connection broke: " + error.message());
        return;
      }
      const auto data = incoming.cdata();
      dispatch(std::string_view(static_cast<const char*>(data.data()), data.size()));
      // Only now may the bytes go: dispatch() works on a view into this buffer.
      incoming.consume(incoming.size());
      read_next();
    });
  }

  // Sorts a message by its fields: {"id": 7, "result": ...} is stored as the reply to command 7,
  // while one with a "method" and no numeric id is an event, passed to its session's handler.
  // Anything else is dropped.
  void dispatch(std::string_view text) {
    json message = parse_devtools_message(text);
    if (!message.is_object()) return;
    if (const auto id = message.find("id"); id != message.end() && id->is_number_unsigned()) {
      const auto number = id->get<std::uint64_t>();
      if (const auto error = message.find("error"); error != message.end()) {
        std::string text = "DevTools error";
        if (error->is_object()) {
          const auto detail = error->find("message");
          if (detail != error->end() && detail->is_string()) text = detail->get<std::string>();
        }
        replies.insert_or_assign(number, BrowserError{std::move(text)});
      } else {
        const auto result = message.find("result");
        // A reply without a result counts as success with an empty object.
        replies.insert_or_assign(number,
                                 result != message.end() ? std::move(*result) : json::object());
      }
      return;
    }
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string()) return;
    std::string session;
    if (const auto id = message.find("sessionId"); id != message.end() && id->is_string()) {
      session = id->get<std::string>();
    }
    const auto handler = handlers.find(session);
    if (handler == handlers.end()) return;
    // A copy: the handler may replace itself.
    const EventHandler call = handler->second;
    const auto params = message.find("params");
    call(method->get_ref<const std::string&>(), params != message.end() ? *params : json::object());
  }
};

DevToolsConnection::DevToolsConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DevToolsConnection::~DevToolsConnection() = default;

// Connects, upgrades to WebSocket and starts reading, all within the one deadline. On a failure
// the local Impl is destroyed, which closes the socket.
BrowserResult<std::unique_ptr<DevToolsConnection>> DevToolsConnection::open(
    const DevToolsEndpoint& endpoint, Deadline deadline) {
  auto impl = std::make_unique<Impl>();
  Impl& state = *impl;
  const asio::ip::tcp::endpoint address(asio::ip::address_v4::loopback(), endpoint.port);

  auto connected = std::make_shared<Completion>();
  state.socket.next_layer().async_connect(address, [connected](beast::error_code error) {
    connected->done = true;
    connected->error = error;
  });
  if (!state.finish(connected, deadline, "connecting to the browser")) {
    return BrowserError{*state.broken};
  }

  // A longer message fails the read, and with it the whole connection.
  state.socket.read_message_max(kMaxMessageBytes);
  state.socket.text(true);
  auto upgraded = std::make_shared<Completion>();
  const std::string host = "127.0.0.1:" + std::to_string(endpoint.port);
  state.socket.async_handshake(host, endpoint.path, [upgraded](beast::error_code error) {
    upgraded->done = true;
    upgraded->error = error;
  });
  if (!state.finish(upgraded, deadline, "opening the DevTools WebSocket")) {
    return BrowserError{*state.broken};
  }
  state.read_next();
  return std::unique_ptr<DevToolsConnection>(new DevToolsConnection(std::move(impl)));
}

// Returns once the command is written, not answered; the id is what take_reply() needs later.
BrowserResult<std::uint64_t> DevToolsConnection::send(std::string_view method, json params,
                                                      const std::string& session_id,
                                                      Deadline deadline) {
  Impl& state = *impl_;
  if (state.broken) return BrowserError{*state.broken};
  const std::uint64_t id = state.next_id++;
  json command = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session_id.empty()) command["sessionId"] = session_id;
  // A text that is not UTF-8 is sent with replacement characters rather than not at all.
  auto text =
      std::make_shared<std::string>(command.dump(-1, ' ', false, json::error_handler_t::replace));
  auto written = std::make_shared<Completion>();
  // The handler shares ownership of the text, so the buffer outlives the write even if this call
  // gives up first.
  state.socket.async_write(asio::buffer(*text),
                           [written, text](beast::error_code error, std::size_t) {
                             written->done = true;
                             written->error = error;
                           });
  if (!state.finish(written, deadline, "sending " + std::string(method))) {
    return BrowserError{*state.broken};
  }
  return id;
}

// Empty while no reply has come; otherwise the result or the browser's error. The reply is moved
// out, so a second call for the same id finds nothing.
std::optional<BrowserResult<json>> DevToolsConnection::take_reply(std::uint64_t id) {
  const auto found = impl_->replies.find(id);
  if (found == impl_->replies.end()) return std::nullopt;
  BrowserResult<json> reply = std::move(found->second);
  impl_->replies.erase(found);
  return reply;
}

BrowserResult<bool> DevToolsConnection::wait_until(const std::function<bool()>& done,
                                                   Deadline deadline) {
  Impl& state = *impl_;
  const bool finished =
      state.run_until([&] { return done() || state.broken.has_value(); }, deadline);
  // Asked before the loss is looked at: a reply that came just ahead of the browser closing still
  // counts. Otherwise a lost connection is an error and a passed deadline is false.
  if (done()) return true;
  if (state.broken) return BrowserError{*state.broken};
  return finished;
}

BrowserResult<json> DevToolsConnection::call(std::string_view method, json params,
                                             const std::string& session_id, Deadline deadline) {
  auto sent = send(method, std::move(params), session_id, deadline);
  if (!sent) return std::move(sent).error();
  const std::uint64_t id = *sent;
  // Replies to other commands that arrive meanwhile stay in the map for their own callers.
  auto waited = wait_until([&] { return impl_->replies.contains(id); }, deadline);
  if (!waited) return std::move(waited).error();
  if (!*waited)
    return BrowserError{"Timed out waiting for the browser to answer " + std::string(method)};
  // Never empty here, since the wait ended with this id in the map.
  return std::move(*take_reply(id));
}

void DevToolsConnection::set_event_handler(const std::string& session_id, EventHandler handler) {
  impl_->handlers.insert_or_assign(session_id, std::move(handler));
}

void DevToolsConnection::clear_event_handler(const std::string& session_id) {
  // A handler may remove itself while running, as dispatch() calls a copy.
  impl_->handlers.erase(session_id);
}

// Later sends fail with this text, unless an earlier loss already left its own.
void DevToolsConnection::close() noexcept { impl_->lose("The DevTools connection is closed"); }

}  // namespace tarvelin::browser
