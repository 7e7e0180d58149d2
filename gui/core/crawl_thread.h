// Starting a crawl: the library's crawl blocks until the crawl ends, so each crawl runs on a
// thread of its own, with its own copy of the configuration.
#pragma once

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <string>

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
  // The pages the running crawls have stored so far, as their crawl databases hold them; none
  // when a running crawl's count cannot be had (its crawl not yet in the database, or the
  // library lacking the functions that read it).
  std::optional<long long> PagesStoredSoFar() const;

 private:
  // A running crawl as another thread can find it: its crawl database, its start URL, and the
  // crawls the database held before it began (once they are known).
  struct RunningCrawl {
    std::string database_path;
    std::string url;
    std::optional<std::set<std::string>> before;
  };

  friend void StartCrawl(CrawlThreads& crawl_context, const AppConfig& effective_config,
                         const std::string& session_id);
  void Run(const AppConfig& config, const std::string& session_id);
  void Finished();
  std::list<RunningCrawl>::iterator Register(const AppConfig& config);
  void NoteCrawlsBefore(std::list<RunningCrawl>::iterator crawl, std::set<std::string> before);
  void Unregister(std::list<RunningCrawl>::iterator crawl);

  const LibraryBinding& library_;
  OutputSink& out_;
  UiBridge& ui_;
  // Held from set_db_path to the last prompt setter: the library takes the database path and
  // the prompts from process-wide settings, so one crawl's set-up must not meet another's.
  std::mutex setup_mutex_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
  std::list<RunningCrawl> crawls_;
};

// Checks the output folder (created with its parents, and writable) and the URL of a copy of
// the effective configuration, reads a leading "~" of the copy's paths as the home folder, and
// starts the crawl thread with the copy for the analysis session `session_id`; returns at once,
// every outcome is an output line.
void StartCrawl(CrawlThreads& crawl_context, const AppConfig& effective_config,
                const std::string& session_id);

}  // namespace tarvelin::gui
