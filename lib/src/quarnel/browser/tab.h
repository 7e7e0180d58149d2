// One tab of a launched browser, driven over its own DevTools session.
//
// A tab watches its page while any of its operations waits. A page that opens a JavaScript
// dialog, navigates away on its own after it was asked to load (beyond the navigations the tab
// was told to follow), crashes, or is detached ends the waiting operation with an error at
// once, and every later operation fails the same way; a page that never finishes loading or
// spins in a script runs into the time-out of the operation. A tab must not be used after its
// Browser is gone (its operations then fail).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/browser/browser_error.h"
#include "quarnel/browser/browser_timeouts.h"

namespace tarvelin::browser {

class DevToolsConnection;

// What a script evaluated to, as far as callers read it.
struct ScriptValue {
  // The value when it is a string; absent for null, undefined and every other type.
  std::optional<std::string> text;
};

class Tab {
 public:
  Tab(Tab&& other) noexcept;
  Tab& operator=(Tab&& other) noexcept;
  ~Tab();

  // Asks the tab to load `url`; returns once the browser has taken the navigation (the
  // page's answer has begun to arrive). Fails when the page cannot be reached.
  BrowserResult<void> navigate(std::string_view url);
  // From now on the next `limit` navigations to another document that the page starts itself
  // (a script, a refresh, a form) are followed: the tab's document becomes the new one. Any
  // navigation of the page beyond them makes the tab fail. A limit of 0 follows none.
  void follow_navigations(unsigned limit);
  // Navigations of the page that the tab has followed so far. An operation that waits ends
  // with an error when the page starts one.
  unsigned followed_navigations() const;
  // The URL of the tab's current document, without its fragment; empty before one arrived.
  const std::string& document_url() const;
  // Waits for the load event of the tab's document: the one navigate() asked for, or the
  // last one followed, also when it is still on its way.
  BrowserResult<void> wait_until_navigated();
  // Waits until an element matches `selector` (a CSS selector) or `timeout` passes.
  BrowserResult<void> wait_for_element(std::string_view selector,
                                       std::chrono::milliseconds timeout);
  // Evaluates `script` in the page; with `await_promise`, the value its promise settles with.
  // Fails when the script throws or its promise is rejected.
  BrowserResult<ScriptValue> evaluate(std::string_view script, bool await_promise);
  // Lets `duration` pass while the tab watches its page.
  BrowserResult<void> pause(std::chrono::milliseconds duration);
  // Closes the tab, running the page's unload handlers when asked to.
  BrowserResult<void> close(bool run_unload_handlers);

 private:
  friend class Browser;
  struct Session;
  // A new tab on a blank page, with its own session on `connection`.
  static BrowserResult<Tab> open(std::shared_ptr<DevToolsConnection> connection,
                                 const BrowserTimeouts& timeouts);
  explicit Tab(std::shared_ptr<Session> session);
  std::shared_ptr<Session> session_;
};

}  // namespace tarvelin::browser
