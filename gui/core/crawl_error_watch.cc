/*
 * Links failure lines in the library's log to the crawls that are running. Each watch enters a
 * shared list when created and leaves it when destroyed; NoteLibraryLogLine looks there for the
 * watch of the logging thread and sets its flag.
 */
#include "core/crawl_error_watch.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/ansi_runs.h"

namespace tarvelin::gui {

namespace {

// The watches of the crawls running now.
struct Watches {
  // Guards the list and the life of the watches in it: a destructor waits here while a line is
  // being noted, so no flag is set on a destroyed watch.
  std::mutex mutex;
  std::vector<CrawlErrorWatch*> running;
};

Watches& TheWatches() {
  static Watches watches;
  return watches;
}

}  // namespace

CrawlErrorWatch::CrawlErrorWatch() : thread_(std::this_thread::get_id()) {
  Watches& watches = TheWatches();
  std::lock_guard lock(watches.mutex);
  watches.running.push_back(this);
}

CrawlErrorWatch::~CrawlErrorWatch() {
  Watches& watches = TheWatches();
  std::lock_guard lock(watches.mutex);
  std::erase(watches.running, this);
}

bool IsCrawlErrorLine(std::string_view line) {
  // Every log line passes here: most are ruled out without a copy.
  if (line.find("CRAWL ERROR: ") == std::string_view::npos &&
      line.find("PANIC in run_crawl_with_config") == std::string_view::npos) {
    return false;
  }
  std::string text;
  for (const AnsiRun& run : parse_ansi_runs(line)) text += run.text;
  const size_t start = text.find_first_not_of("\r\n\t ");
  if (start == std::string::npos) return false;
  const std::string_view words = std::string_view(text).substr(start);
  // The words must open the text: "log: CRAWL ERROR: x" gets through the quick test above but is
  // turned down here.
  return words.starts_with("CRAWL ERROR: ") || words.starts_with("PANIC in run_crawl_with_config");
}

void NoteLibraryLogLine(std::string_view line) {
  if (!IsCrawlErrorLine(line)) return;
  Watches& watches = TheWatches();
  std::lock_guard lock(watches.mutex);
  const auto own = std::find_if(
      watches.running.begin(), watches.running.end(),
      [](const CrawlErrorWatch* watch) { return watch->thread_ == std::this_thread::get_id(); });
  if (own != watches.running.end()) {
    (*own)->error_ = true;
    return;
  }
  for (CrawlErrorWatch* watch : watches.running) watch->error_ = true;
}

}  // namespace tarvelin::gui
