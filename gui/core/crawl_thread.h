// Starting a crawl: the library's crawl blocks until the crawl ends, so each crawl runs on a
// thread of its own, with its own copy of the configuration.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/app_config.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "core/ui_bridge.h"

namespace tarvelin::gui {

// The crawl threads of one program: the command processor's crawl context. Crawls may overlap;
// their set-up runs one at a time, and the context outlives every thread it started (its
// destructor waits), so the library stays loaded while a crawl is inside it.
class CrawlThreads {
 public:
  CrawlThreads(const LibraryBinding& library, OutputSink& out, UiBridge& ui);
  ~CrawlThreads();
  CrawlThreads(const CrawlThreads&) = delete;
  CrawlThreads& operator=(const CrawlThreads&) = delete;

  // True once no crawl thread runs; waits at most `timeout`.
  bool WaitForAll(std::chrono::milliseconds timeout);
  int running() const;

 private:
  friend void StartCrawl(CrawlThreads& crawl_context, const AppConfig& effective_config);
  void Run(const AppConfig& config);
  void Finished();

  const LibraryBinding& library_;
  OutputSink& out_;
  UiBridge& ui_;
  // Held from set_db_path to the last prompt setter: the library takes the database path and
  // the prompts from process-wide settings, so one crawl's set-up must not meet another's.
  std::mutex setup_mutex_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

// Checks the output folder and the URL of a copy of the effective configuration and starts the
// crawl thread with the copy; returns at once, every outcome is an output line.
void StartCrawl(CrawlThreads& crawl_context, const AppConfig& effective_config);

}  // namespace tarvelin::gui
