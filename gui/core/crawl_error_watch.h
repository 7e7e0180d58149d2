// Whether a crawl failed. The library's crawl returns nothing; a failed crawl logs a line that
// begins "CRAWL ERROR: " (or, for a fault inside the crawl, "PANIC in run_crawl_with_config")
// on the thread that called it, through the logging callback.
#pragma once

#include <atomic>
#include <string_view>
#include <thread>

namespace tarvelin::gui {

// Watches the library's log lines while one crawl runs on the thread that created it. A failure
// line logged on that thread is this crawl's; one logged on a thread that runs no watched
// crawl cannot be told apart, so it counts against every crawl running at the time.
class CrawlErrorWatch {
 public:
  CrawlErrorWatch();
  ~CrawlErrorWatch();
  CrawlErrorWatch(const CrawlErrorWatch&) = delete;
  CrawlErrorWatch& operator=(const CrawlErrorWatch&) = delete;

  bool saw_error() const { return error_; }

 private:
  friend void NoteLibraryLogLine(std::string_view line);

  const std::thread::id thread_;
  std::atomic<bool> error_ = false;
};

// Called with each log line the library hands to the program.
void NoteLibraryLogLine(std::string_view line);

// True for a line that reports a failed crawl; carriage returns, blanks and colour escapes
// before the words are skipped.
bool IsCrawlErrorLine(std::string_view line);

}  // namespace tarvelin::gui
