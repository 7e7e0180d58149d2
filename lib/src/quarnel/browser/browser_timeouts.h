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
  // A navigation: taking the navigation command, and then waiting for the page's load event.
  std::chrono::milliseconds navigation{30000};
};

}  // namespace tarvelin::browser
