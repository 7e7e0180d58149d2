/*
 * Runs a headless Chromium and plays the network for its page, so that one chosen script address
 * is answered from a string in memory. Construction launches the browser, attaches to a fresh tab
 * and turns request interception on last. From then on the event handler only queues paused
 * requests and notes the load event, while the message loop behind open(), evaluate() and
 * screenshot() answers that queue as it waits for a reply. The first failure text recorded in the
 * shared state is not cleared, so ready() stays false afterwards and those three calls return at
 * once.
 */
#include "support/intercepting_browser.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/browser/browser.h"
#include "quarnel/browser/browser_account.h"
#include "quarnel/browser/browser_process.h"
#include "quarnel/browser/devtools_connection.h"
#include "quarnel/browser/devtools_endpoint.h"
#include "quarnel/browser/profile_folder.h"

namespace tarvelin::testing {
namespace {

using browser::Deadline;
using browser::deadline_after;
using Json = nlohmann::json;

// One budget shared by starting the process, finding its endpoint and connecting, not a limit for
// each of them.
constexpr std::chrono::seconds kLaunchTimeout(30);
constexpr std::chrono::seconds kCommandTimeout(20);

// The extra byte in the buffer is for the NUL that EVP_EncodeBlock writes but does not count. Four
// input bytes give 4 * 2 + 1 = 9 bytes of room and 8 written, and resize() then drops the NUL.
std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// Gives an empty string when the decoder rejects the text. "TQ==" decodes to 3 counted bytes, and
// its two padding characters take two of them off again, leaving the single byte "M".
std::string unbase64(const std::string& text) {
  std::string out(3 * (text.size() / 4) + 3, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0) return {};
  out.resize(static_cast<std::size_t>(written));
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) out.pop_back();
  return out;
}

}  // namespace

// Members are destroyed in reverse order: the connection first, then the process, and the profile
// folder only after the process that uses it. The event handler captures this, so a State must
// stay at one address while its connection lives.
struct InterceptingBrowser::State {
  std::string address;
  std::string body;
  std::string error;
  std::optional<browser::ProfileFolder> folder;
  std::optional<browser::BrowserProcess> process;
  std::unique_ptr<browser::DevToolsConnection> connection;
  std::string session;
  std::deque<Json> paused;  // Fetch.requestPaused events not answered yet
  bool loaded = false;
  int page_count = 0;

  // Returns false so that a caller can record the reason and leave in one statement.
  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  // Each step needs the one before it, and the first that fails leaves its reason in error and
  // ends the launch, with the later members still empty.
  bool launch() {
    auto account = browser::browser_account();
    if (!account) return fail(account.error().message);
    auto executable = browser::find_browser_executable();
    if (!executable) return fail(executable.error().message);
    auto made = browser::ProfileFolder::create(*account);
    if (!made) return fail(made.error().message);
    folder.emplace(std::move(*made));
    browser::ProcessSpec spec;
    spec.executable = *executable;
    // Port 0 lets the browser pick a free port, which is why the endpoint has to be looked up
    // through the profile folder after the start.
    spec.arguments = {"--headless", "--remote-debugging-port=0",
                      "--user-data-dir=" + folder->profile().string(), "--no-first-run",
                      "--no-default-browser-check", "--disable-background-networking",
                      "--disable-component-update", "--disable-sync", "--disable-breakpad",
                      "--disable-extensions", "--disable-gpu", "--mute-audio", "--hide-scrollbars",
                      // Nothing leaves the machine: a request the test does not answer fails.
                      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                      "--window-size=1280,900", "about:blank"};
    spec.environment = {"HOME=" + folder->root().string(), "TMPDIR=" + folder->temp().string(),
                        "PATH=/usr/bin:/bin"};
    spec.account = *account;
    spec.marker = folder->root().string();
    const Deadline deadline = deadline_after(kLaunchTimeout);
    auto started = browser::BrowserProcess::start(spec, deadline);
    if (!started) return fail(started.error().message);
    process.emplace(std::move(*started));
    auto endpoint = browser::wait_for_devtools_endpoint(folder->profile(), *process, deadline);
    if (!endpoint) return fail("no DevTools endpoint: " + process->error_output());
    auto opened = browser::DevToolsConnection::open(*endpoint, deadline);
    if (!opened) return fail(opened.error().message);
    connection = std::move(*opened);

    // The empty session addresses the browser itself, as no tab is attached yet. The flat
    // attachment lets later commands reach the tab over this same connection by session id.
    auto target = call("Target.createTarget", {{"url", "about:blank"}}, "");
    if (!target) return false;
    auto attached =
        call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}}, "");
    if (!attached) return false;
    session = (*attached)["sessionId"].get<std::string>();
    // Must be in place before Page.enable and Fetch.enable, or early events would be missed. It
    // only stores what happened; the answers are sent later from pump_until().
    connection->set_event_handler(session, [this](std::string_view method, const Json& params) {
      if (method == "Fetch.requestPaused") paused.push_back(params);
      if (method == "Page.loadEventFired") loaded = true;
    });
    // Fetch.enable comes last because call() does not answer paused requests: a command that
    // waited on one would run into its time-out.
    return call("Page.enable", Json::object(), session) &&
           call("Runtime.enable", Json::object(), session) &&
           call("Emulation.setDeviceMetricsOverride",
                {{"width", 1280}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", false}},
                session) &&
           call("Fetch.enable", {{"patterns", Json::array({{{"urlPattern", "*"}}})}}, session);
  }

  std::optional<Json> call(std::string_view method, Json params, const std::string& on) {
    auto reply = connection->call(method, std::move(params), on, deadline_after(kCommandTimeout));
    if (!reply) {
      fail(std::string(method) + ": " + reply.error().message);
      return std::nullopt;
    }
    return std::move(*reply);
  }

  // Answers the paused requests: the script address from the local body, anything else goes
  // on (and fails at the resolver unless it is a local file).
  void answer_paused() {
    // Each event is taken off the queue before it is answered, so no request is answered twice.
    // The URL must match in full: the same address with an added query string counts as another
    // request.
    while (!paused.empty()) {
      const Json params = std::move(paused.front());
      paused.pop_front();
      const std::string id = params["requestId"].get<std::string>();
      const std::string url = params["request"]["url"].get<std::string>();
      if (url == address) {
        const Json headers = Json::array(
            {{{"name", "Content-Type"}, {"value", "application/javascript; charset=utf-8"}},
             {{"name", "Access-Control-Allow-Origin"}, {"value", "*"}}});
        // The protocol carries the body as base64 inside JSON. It is read at this moment, so a
        // body set by serve() applies to requests still waiting here.
        connection->send("Fetch.fulfillRequest",
                         {{"requestId", id},
                          {"responseCode", 200},
                          {"responseHeaders", headers},
                          {"body", base64(body)}},
                         session, deadline_after(kCommandTimeout));
      } else {
        connection->send("Fetch.continueRequest", {{"requestId", id}}, session,
                         deadline_after(kCommandTimeout));
      }
    }
  }

  // Sends a command and runs the message loop until its reply, answering paused requests
  // meanwhile (a navigation may wait on one).
  std::optional<Json> command(std::string_view method, Json params) {
    auto id = connection->send(method, std::move(params), session, deadline_after(kCommandTimeout));
    if (!id) {
      fail(std::string(method) + ": " + id.error().message);
      return std::nullopt;
    }
    std::optional<browser::BrowserResult<Json>> reply;
    const bool got = pump_until(
        [&] {
          // The condition is evaluated again after it has come true, so a reply already taken is
          // kept rather than asked for a second time.
          if (!reply) reply = connection->take_reply(*id);
          return reply.has_value();
        },
        deadline_after(kCommandTimeout));
    if (!got) return std::nullopt;
    if (!*reply) {
      fail(std::string(method) + ": " + reply->error().message);
      return std::nullopt;
    }
    return std::move(**reply);
  }

  // Runs the message loop, answering requests, until `done` or the deadline.
  bool pump_until(const std::function<bool()>& done, Deadline deadline) {
    // Waiting also ends when a request is paused, because the awaited reply or load event may
    // depend on its answer. The deadline is fixed for the whole loop, so a page that keeps sending
    // requests cannot extend it.
    for (;;) {
      answer_paused();
      if (done()) return true;
      auto waited = connection->wait_until([&] { return done() || !paused.empty(); }, deadline);
      if (!waited) return fail(waited.error().message);
      if (!*waited) return fail("timed out");
    }
  }
};

// A failed launch does not throw; it shows through ready() and error().
InterceptingBrowser::InterceptingBrowser(std::string address, std::string body)
    : state_(std::make_unique<State>()) {
  state_->address = std::move(address);
  state_->body = std::move(body);
  state_->launch();
}

// Either member may be empty after a launch that ended early. The connection is closed before the
// process behind it is stopped.
InterceptingBrowser::~InterceptingBrowser() {
  if (state_->connection) state_->connection->close();
  if (state_->process) state_->process->stop();
}

void InterceptingBrowser::serve(std::string body) { state_->body = std::move(body); }

bool InterceptingBrowser::ready() const {
  return state_->connection && !state_->session.empty() && state_->error.empty();
}

const std::string& InterceptingBrowser::error() const { return state_->error; }

bool InterceptingBrowser::open(const std::string& html) {
  State& s = *state_;
  if (!ready()) return false;
  // The profile folder belongs to the browser's account, so the page is readable to it.
  const std::filesystem::path page =
      s.folder->temp() / ("page" + std::to_string(++s.page_count) + ".html");
  {
    // The enclosing block closes the stream, which flushes the page to disk before the browser is
    // told to load it.
    std::ofstream out(page, std::ios::binary);
    out << html;
    if (!out) return s.fail("cannot write " + page.string());
  }
  // Only root may give a file to another account; otherwise the file keeps its owner.
  if (s.process && geteuid() == 0) {
    auto account = browser::browser_account();
    if (account && chown(page.c_str(), account->uid, account->gid) != 0) {
      return s.fail("cannot hand the page to the browser's account");
    }
  }
  // Cleared before navigating, since the load event can arrive while the command is still waiting
  // for its reply; clearing it later would lose that event and time out.
  s.loaded = false;
  if (!s.command("Page.navigate", {{"url", "file://" + page.string()}})) return false;
  return s.pump_until([&] { return s.loaded; }, deadline_after(kCommandTimeout));
}

// Strings come back without quotes and other values as JSON text, so 42 gives "42" and null gives
// "null". A result without a value field, such as undefined or NaN, gives "undefined". A script
// that throws leaves error() untouched, so the browser remains usable.
std::string InterceptingBrowser::evaluate(std::string_view script) {
  State& s = *state_;
  if (!ready()) return "error: " + s.error;
  const auto result = s.command(
      "Runtime.evaluate",
      {{"expression", std::string(script)}, {"awaitPromise", true}, {"returnByValue", true}});
  if (!result) return "error: " + s.error;
  if (result->contains("exceptionDetails")) return "error: " + (*result)["exceptionDetails"].dump();
  const Json& value = (*result)["result"];
  if (!value.contains("value")) return "undefined";
  return value["value"].is_string() ? value["value"].get<std::string>() : value["value"].dump();
}

// A file that cannot be written gives false without setting error(), so ready() is unaffected.
bool InterceptingBrowser::screenshot(const std::filesystem::path& path) {
  State& s = *state_;
  if (!ready()) return false;
  auto shot = s.command("Page.captureScreenshot", {{"format", "png"}});
  if (!shot) return false;
  std::ofstream out(path, std::ios::binary);
  out << unbase64((*shot)["data"].get<std::string>());
  return static_cast<bool>(out);
}

// The version is part of the path, so a copy fetched under another version is not found.
std::filesystem::path local_d3_script() {
  const std::filesystem::path script =
      std::filesystem::path(TARVELIN_SOURCE_DIR) / ".cache" / "npm" / "d3@7.9.0" / "d3.min.js";
  return std::filesystem::exists(script) ? script : std::filesystem::path();
}

}  // namespace tarvelin::testing
