// The crawls stored in the crawl database of the effective output folder, as the commands and
// the window see them. Every operation reaches the database through the library, looked up when
// it runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/console_printer.h"
#include "core/crawl_list.h"
#include "core/home_folder_path.h"
#include "core/layered_config.h"
#include "core/library_binding.h"

namespace tarvelin::gui {

class StoredCrawls {
 public:
  StoredCrawls(const LibraryBinding& library, const LayeredConfig& config,
               const ConsolePrinter& printer)
      : library_(library), config_(config), printer_(printer) {}

  // The stored crawl the active analysis session stands for; empty for none.
  void set_active_crawl(const std::string& crawl_session_id) { active_crawl_ = crawl_session_id; }
  const std::string& active_crawl() const { return active_crawl_; }

  // The effective output folder, its leading "~" read as the home folder.
  UsablePath OutputFolder() const;
  // "crawl.db" in the output folder; empty when no folder is set or the folder is refused.
  std::string DatabasePath() const;
  // The library's crawl list; "[]" when there is no database or no list.
  std::string ListJson() const;
  // The crawl session id of the latest crawl that stored a page; empty when there is none.
  std::string LatestCrawlSessionId() const;
  // Deletes a stored crawl; true when the library did.
  bool Delete(const std::string& crawl_session_id) const;

  // The crawl list; on failure none, with the cause printed after `failure` (the first line of
  // the error).
  std::optional<std::vector<CrawlListEntry>> ReadList(std::string_view failure) const;
  // The crawl "export" and "ask" mean without a session id: the active session's when it has
  // one, else the latest that stored a page. Empty, with nothing printed, when there is none;
  // none when the crawl list could not be read or the session's crawl is gone (the error is
  // printed).
  std::optional<std::string> CrawlForCommand(std::string_view failure) const;

 private:
  const LibraryBinding& library_;
  const LayeredConfig& config_;
  const ConsolePrinter& printer_;
  std::string active_crawl_;
};

}  // namespace tarvelin::gui
