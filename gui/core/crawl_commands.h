// The console's "crawl" command, and the crawl threads it starts.
#pragma once

#include <string>

#include "core/console_printer.h"
#include "core/crawl_thread.h"
#include "core/layered_config.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "core/ui_bridge.h"

namespace tarvelin::gui {

// Destroying it waits for the crawls it started: the library must stay loaded until they
// return.
class CrawlCommands {
 public:
  CrawlCommands(const LibraryBinding& library, OutputSink& out, UiBridge& ui, LayeredConfig& config,
                const ConsolePrinter& printer)
      : config_(config), printer_(printer), threads_(library, out, ui) {}

  // The analysis session the crawls are reported with; may be empty.
  void set_active_session(const std::string& session_id) { active_session_ = session_id; }

  // "crawl [url]", the words after "crawl"; without a URL the configured one.
  void RunCrawl(const std::string& rest);
  // Crawls the address `typed` as the screen shows it (ShownLine: an invisible character is no
  // part of an address, nor is a blank at its ends, wherever it was typed or set): a warning for
  // one that is not http(s), the URL stored in the effective configuration, the start line and
  // the crawl thread.
  void Start(const std::string& typed);

  CrawlThreads& threads() { return threads_; }
  const CrawlThreads& threads() const { return threads_; }

 private:
  LayeredConfig& config_;
  const ConsolePrinter& printer_;
  std::string active_session_;
  CrawlThreads threads_;
};

}  // namespace tarvelin::gui
