// Where a started browser accepts DevTools connections. Started with port 0, the browser picks
// a free loopback port and names it, with the path of its browser endpoint, in the file
// "DevToolsActivePort" of its profile folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/browser/browser_error.h"
#include "quarnel/browser/browser_process.h"

namespace tarvelin::browser {

struct DevToolsEndpoint {
  std::uint16_t port = 0;
  std::string path;  // "/devtools/browser/<id>"

  bool operator==(const DevToolsEndpoint&) const = default;
};

// The file's two lines: a port from 1 to 65535, then a path under "/devtools/browser/". Absent
// for anything else (a file still being written, for one).
std::optional<DevToolsEndpoint> parse_devtools_active_port(std::string_view text);

// Waits for the file to name the endpoint. Fails when the deadline passes first or the
// browser exits; the caller tells the two apart with process.exited().
BrowserResult<DevToolsEndpoint> wait_for_devtools_endpoint(const std::filesystem::path& profile,
                                                           const BrowserProcess& process,
                                                           Deadline deadline);

}  // namespace tarvelin::browser
