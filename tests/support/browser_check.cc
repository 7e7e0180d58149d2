/*
 * Tries a single launch to learn whether a browser can run here, and scans /proc for live
 * processes that a browser may have left behind.
 */
#include "support/browser_check.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/process_ids.h"
#include "quarnel/browser/browser.h"

namespace tarvelin::testing {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<std::string> browser_unavailable() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    auto launched = browser::Browser::launch({});
    if (!launched) return "no headless browser can run here: " + launched.error().message;
    return std::nullopt;
  }();
  return reason;
}

std::vector<pid_t> live_browser_processes(pid_t group, const std::string& marker) {
  std::vector<pid_t> found;
  for (const pid_t pid : base::process_ids()) {
    const std::string folder = "/proc/" + std::to_string(pid);
    const std::string stat = read_file(folder + "/stat");
    // The process name sits in parentheses and may itself hold spaces or ')', so fields are
    // counted from the last one: in "7 (a) b) S 1 7" the state is S, the parent 1 and the group 7.
    // A process that ended since the listing reads as empty and is skipped here.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    const char state = stat[close + 2];
    if (state == 'Z' || state == 'X') continue;
    int parent = 0, process_group = 0;
    if (std::sscanf(stat.c_str() + close + 3, "%d %d", &parent, &process_group) != 2) continue;
    if (process_group == group ||
        read_file(folder + "/cmdline").find(marker) != std::string::npos) {
      found.push_back(pid);
    }
  }
  return found;
}

}  // namespace tarvelin::testing
