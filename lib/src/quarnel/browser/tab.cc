#include "quarnel/browser/tab.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "quarnel/browser/devtools_connection.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin::browser {
namespace {

using nlohmann::json;

constexpr std::chrono::milliseconds kElementPollInterval{100};
// Texts that come from the page (a dialog's message, an exception's) end up in log lines: only
// their start, and never a control character that could forge a line or a colour.
constexpr std::size_t kPageTextLimit = 200;

std::string millis_text(std::chrono::milliseconds duration) {
  return std::to_string(duration.count()) + " ms";
}

std::string string_member(const json& object, std::string_view name) {
  if (!object.is_object()) return {};
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string page_text(std::string_view text) {
  std::size_t cut = std::min(text.size(), kPageTextLimit);
  // Cut before a character, never inside one.
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  std::string shown;
  for (const char c : text.substr(0, cut)) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7f ? ' ' : c;
  }
  if (cut < text.size()) shown += "...";
  return shown;
}

// The first line of a script's exception, as DevTools describes it.
std::string exception_text(const json& details) {
  const auto exception = details.find("exception");
  if (exception != details.end()) {
    if (std::string description = string_member(*exception, "description"); !description.empty()) {
      return page_text(std::string_view(description).substr(0, description.find('\n')));
    }
  }
  const std::string text = string_member(details, "text");
  return text.empty() ? "an exception" : page_text(text);
}

}  // namespace

struct Tab::Session {
  std::shared_ptr<DevToolsConnection> connection;
  BrowserTimeouts timeouts;
  std::string target_id;  // also the id of the tab's main frame
  std::string session_id;
  std::string url;           // what navigate() was asked to load
  std::string document_url;  // the main frame's document, without its fragment
  bool navigation_requested = false;
  std::optional<std::string> loader_id;  // of the tab's document
  // Navigations of the page the tab follows, and how many it has followed.
  unsigned follow_limit = 0;
  unsigned followed = 0;
  // A followed navigation whose document has not arrived yet.
  std::optional<std::string> pending_target;
  std::unordered_set<std::string> loaded;
  bool closing = false;
  // Why the tab can no longer be used; set by the page's events.
  std::optional<std::string> fault;

  ~Session() { connection->clear_event_handler(session_id); }

  void fail(std::string why) {
    if (!fault) fault = std::move(why);
  }

  bool is_main_frame(const json& params, std::string_view member) const {
    return string_member(params, member) == target_id;
  }

  void on_event(std::string_view method, const json& params) {
    if (method == "Page.lifecycleEvent") {
      if (is_main_frame(params, "frameId") && string_member(params, "name") == "load") {
        loaded.insert(string_member(params, "loaderId"));
      }
    } else if (method == "Page.frameNavigated") {
      const auto frame = params.find("frame");
      if (frame == params.end() || !is_main_frame(*frame, "id")) return;
      document_url = string_member(*frame, "url");
      std::string loader = string_member(*frame, "loaderId");
      if (!loader_id || loader == *loader_id) return;
      // A new document: the one a followed navigation asked for, or one the page reached
      // without asking first (a reload), which counts as a navigation of its own.
      if (pending_target) {
        pending_target.reset();
      } else if (followed < follow_limit) {
        ++followed;
      } else {
        fail("The page navigated away from " + url);
        return;
      }
      loader_id = std::move(loader);
    } else if (method == "Page.frameRequestedNavigation") {
      // Navigations the page starts itself (scripts, refreshes, forms); moving within the same
      // document (a fragment) is no navigation away.
      if (!navigation_requested || !is_main_frame(params, "frameId")) return;
      if (string_member(params, "disposition") != "currentTab") return;
      std::string target = string_member(params, "url");
      if (strip_fragment(target) == document_url) return;
      // Asking again for the navigation on its way is no new one.
      if (pending_target == target) return;
      if (followed >= follow_limit) {
        fail("The page navigated away from " + url + " to " + target);
        return;
      }
      ++followed;
      pending_target = std::move(target);
    } else if (method == "Page.frameStoppedLoading") {
      // The frame stopped loading without the document a navigation asked for (a download,
      // an answer without content): the tab stays on its document.
      if (is_main_frame(params, "frameId")) pending_target.reset();
    } else if (method == "Page.javascriptDialogOpening") {
      if (closing) return;
      fail("The page opened a JavaScript " + page_text(string_member(params, "type")) +
           " dialog: \"" + page_text(string_member(params, "message")) + "\"");
    } else if (method == "Inspector.targetCrashed") {
      fail("The page crashed");
    } else if (method == "Inspector.detached") {
      fail("The page was detached from the browser: " + string_member(params, "reason"));
    }
  }

  // Sends a command to the tab's session and waits for its reply; a fault of the page ends
  // the wait at once.
  BrowserResult<json> command(std::string_view method, json params, Deadline deadline,
                              std::string_view timeout_text) {
    if (fault) return BrowserError{*fault};
    auto sent = connection->send(method, std::move(params), session_id, deadline);
    if (!sent) return std::move(sent).error();
    const std::uint64_t id = *sent;
    const unsigned followed_before = followed;
    std::optional<BrowserResult<json>> reply;
    auto waited = connection->wait_until(
        [&] {
          if (!reply) reply = connection->take_reply(id);
          return reply.has_value() || fault.has_value() || followed != followed_before;
        },
        deadline);
    if (fault) return BrowserError{*fault};
    if (!waited) return std::move(waited).error();
    // What the command waited for belongs to a document the page has left.
    if (!reply && followed != followed_before) return navigated_error();
    if (!reply) return BrowserError{std::string(timeout_text)};
    return std::move(*reply);
  }

  BrowserResult<json> command(std::string_view method, json params) {
    return command(method, std::move(params), deadline_after(timeouts.command),
                   "Timed out after " + millis_text(timeouts.command) +
                       " waiting for the browser to answer " + std::string(method));
  }

  BrowserResult<ScriptValue> evaluate(std::string_view script, bool await_promise,
                                      Deadline deadline, std::string_view timeout_text) {
    json params = {
        {"expression", script}, {"returnByValue", true}, {"awaitPromise", await_promise}};
    auto reply = command("Runtime.evaluate", std::move(params), deadline, timeout_text);
    if (!reply) return std::move(reply).error();
    if (const auto details = reply->find("exceptionDetails"); details != reply->end()) {
      return BrowserError{"The page's script failed: " + exception_text(*details)};
    }
    ScriptValue value;
    const auto result = reply->find("result");
    if (result != reply->end() && string_member(*result, "type") == "string") {
      value.text = string_member(*result, "value");
    }
    return value;
  }

  BrowserError navigated_error() const {
    return BrowserError{"The page navigated to " + pending_target.value_or(document_url)};
  }

  // Lets the page's events arrive until `deadline`, stopping early on a fault or a followed
  // navigation.
  BrowserResult<void> pause_until(Deadline deadline) {
    const unsigned followed_before = followed;
    auto waited = connection->wait_until(
        [&] { return fault.has_value() || followed != followed_before; }, deadline);
    if (fault) return BrowserError{*fault};
    if (!waited) return std::move(waited).error();
    if (followed != followed_before) return navigated_error();
    return {};
  }
};

BrowserResult<Tab> Tab::open(std::shared_ptr<DevToolsConnection> connection,
                             const BrowserTimeouts& timeouts) {
  auto created = connection->call("Target.createTarget", {{"url", "about:blank"}}, "",
                                  deadline_after(timeouts.command));
  if (!created) return std::move(created).error();
  const std::string target_id = string_member(*created, "targetId");
  auto attached =
      connection->call("Target.attachToTarget", {{"targetId", target_id}, {"flatten", true}}, "",
                       deadline_after(timeouts.command));
  if (!attached) return std::move(attached).error();

  auto session = std::make_shared<Session>();
  session->connection = std::move(connection);
  session->timeouts = timeouts;
  session->target_id = target_id;
  session->session_id = string_member(*attached, "sessionId");
  session->connection->set_event_handler(
      session->session_id, [raw = session.get()](std::string_view method, const json& params) {
        raw->on_event(method, params);
      });
  for (const auto& [method, params] :
       {std::pair{"Page.enable", json::object()},
        std::pair{"Page.setLifecycleEventsEnabled", json{{"enabled", true}}},
        std::pair{"Inspector.enable", json::object()}}) {
    auto enabled = session->command(method, params);
    if (!enabled) return std::move(enabled).error();
  }
  return Tab(std::move(session));
}

Tab::Tab(std::shared_ptr<Session> session) : session_(std::move(session)) {}
Tab::Tab(Tab&& other) noexcept = default;
Tab& Tab::operator=(Tab&& other) noexcept = default;
Tab::~Tab() = default;

BrowserResult<void> Tab::navigate(std::string_view url) {
  Session& session = *session_;
  session.url = std::string(url);
  session.navigation_requested = true;
  const std::chrono::milliseconds timeout = session.timeouts.navigation;
  auto reply = session.command(
      "Page.navigate", {{"url", url}}, deadline_after(timeout),
      "Timed out after " + millis_text(timeout) + " waiting for an answer from " + session.url);
  if (!reply) return std::move(reply).error();
  if (std::string error = string_member(*reply, "errorText"); !error.empty()) {
    return BrowserError{"Could not load " + session.url + ": " + error};
  }
  if (std::string loader = string_member(*reply, "loaderId"); !loader.empty()) {
    session.loader_id = std::move(loader);
  }
  return {};
}

void Tab::follow_navigations(unsigned limit) {
  Session& session = *session_;
  session.follow_limit = session.followed + limit;
}

unsigned Tab::followed_navigations() const { return session_->followed; }

const std::string& Tab::document_url() const { return session_->document_url; }

BrowserResult<void> Tab::wait_until_navigated() {
  Session& session = *session_;
  // A navigation within the document has no loader and nothing to wait for.
  if (!session.loader_id) return {};
  const std::chrono::milliseconds timeout = session.timeouts.load;
  auto waited = session.connection->wait_until(
      [&] {
        return session.fault ||
               (!session.pending_target && session.loaded.contains(*session.loader_id));
      },
      deadline_after(timeout));
  if (session.fault) return BrowserError{*session.fault};
  if (!waited) return std::move(waited).error();
  if (!*waited) {
    return BrowserError{"Timed out after " + millis_text(timeout) + " waiting for " + session.url +
                        " to finish loading"};
  }
  return {};
}

BrowserResult<void> Tab::wait_for_element(std::string_view selector,
                                          std::chrono::milliseconds timeout) {
  Session& session = *session_;
  const Deadline deadline = deadline_after(timeout);
  const std::string timeout_text = "Timed out after " + millis_text(timeout) +
                                   " waiting for an element matching \"" + std::string(selector) +
                                   "\"";
  const std::string script = "document.querySelector(" + json(selector).dump() + ") !== null";
  const unsigned followed_before = session.followed;
  for (;;) {
    const Deadline poll_deadline = std::min(deadline, deadline_after(session.timeouts.command));
    auto found =
        session.command("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}},
                        poll_deadline, timeout_text);
    if (session.fault) return BrowserError{*session.fault};
    // The element is waited for in the document the wait began with.
    if (session.followed != followed_before) return session.navigated_error();
    if (found) {
      const auto result = found->find("result");
      if (result != found->end() && result->is_object() && result->value("value", json()) == true) {
        return {};
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return BrowserError{timeout_text};
    // A failed query (the document is being replaced) is tried again on the next round.
    auto paused = session.pause_until(std::min(deadline, deadline_after(kElementPollInterval)));
    if (!paused) return paused;
  }
}

BrowserResult<ScriptValue> Tab::evaluate(std::string_view script, bool await_promise) {
  Session& session = *session_;
  const std::chrono::milliseconds timeout = session.timeouts.command;
  return session.evaluate(
      script, await_promise, deadline_after(timeout),
      "Timed out after " + millis_text(timeout) + " waiting for the page's script to finish");
}

BrowserResult<void> Tab::pause(std::chrono::milliseconds duration) {
  return session_->pause_until(deadline_after(duration));
}

BrowserResult<void> Tab::close(bool run_unload_handlers) {
  Session& session = *session_;
  session.closing = true;
  if (run_unload_handlers) {
    auto closed = session.command("Page.close", json::object());
    if (!closed) return std::move(closed).error();
    return {};
  }
  auto closed = session.connection->call("Target.closeTarget", {{"targetId", session.target_id}},
                                         "", deadline_after(session.timeouts.command));
  if (!closed) return std::move(closed).error();
  return {};
}

}  // namespace tarvelin::browser
