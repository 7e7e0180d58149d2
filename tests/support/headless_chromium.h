// Debian's Chromium, headless, for tests that look at what a browser makes of a page: the DOM
// after scripts ran, and a screenshot for a person to look at. The browser keeps its sandbox:
// run as root, the test starts it as the unprivileged user "nobody".
#pragma once

#include <filesystem>
#include <string>

namespace tarvelin::testing {

struct BrowserView {
  bool ok = false;
  std::string dom;    // the serialised DOM once the page loaded
  std::string error;  // why there is no view
};

// Loads the local file `page` (which, with its folder, must be readable by every user) in a
// 1280-pixel-wide window and writes a screenshot of `height` pixels to `screenshot`. Bounded by
// a time-out; the browser runs from an argument vector with a clean environment.
BrowserView view_in_chromium(const std::filesystem::path& page,
                             const std::filesystem::path& screenshot, int height = 2400);

// Where tests leave screenshots: the build folder's "screenshots" (created on demand).
std::filesystem::path screenshot_folder();

}  // namespace tarvelin::testing
