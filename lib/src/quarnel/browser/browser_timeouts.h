// The time-outs of the browser controller: no wait of the controller is without one.
#pragma once

#include <chrono>

namespace tarvelin::browser {

struct BrowserTimeouts {
  // From starting the program to an open DevTools connection. Generous: a start is mostly CPU,
  // and a crawl starts as many browsers at once as it has page slots.
  std::chrono::milliseconds launch{60000};
  // One DevTools command, from sending it to its reply.
  std::chrono::milliseconds command{30000};
  // From asking a tab to load a page to the browser taking the navigation (the page's answer
  // has begun to arrive).
  std::chrono::milliseconds navigation{30000};
  // From then to the page's load event.
  std::chrono::milliseconds load{30000};
};

}  // namespace tarvelin::browser
