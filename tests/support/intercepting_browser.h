// Headless Chromium driven over its DevTools protocol for tests of pages that load a script
// from a content-delivery network: requests for that address are answered from a local file
// (and every other request outside the loopback interface fails), so the page runs on the
// machine with the exact bytes the test chooses. The browser keeps its sandbox (as root it
// runs as "nobody"), starts from an argument vector with a clean environment, and every wait
// has a time-out.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tarvelin::testing {

class InterceptingBrowser {
 public:
  // Requests whose URL equals `address` get `body` with a JavaScript type and an open CORS
  // header. Fails the calling test (and is not ready()) when the browser cannot start.
  InterceptingBrowser(std::string address, std::string body);
  ~InterceptingBrowser();

  // Answers later requests for the address with `body` instead.
  void serve(std::string body);

  bool ready() const;
  const std::string& error() const;

  // Copies `html` into a folder the browser may read, opens it in a 1280x900 window and waits
  // for the load event. False (with error()) on failure.
  bool open(const std::string& html);
  // The value of `script` (an expression giving a string, or a promise of one); the error
  // text prefixed by "error: " when it throws or the call fails.
  std::string evaluate(std::string_view script);
  // Saves a PNG of the window to `path`.
  bool screenshot(const std::filesystem::path& path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The local copy of the graph pages' D3 script that scripts/install-deps fetches from npm, or
// an empty path when it is missing.
std::filesystem::path local_d3_script();

}  // namespace tarvelin::testing
