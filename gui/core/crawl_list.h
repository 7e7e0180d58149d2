// The library's list of stored crawls, read into entries, and the choices made on it: the
// crawl a command without a session id means, and the crawl a finished crawl thread stored.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/library_binding.h"

namespace tarvelin::gui {

// The library's crawl-list text for the database; none when the library lacks
// list_all_crawls_ffi or free_string, or gives no list (the database cannot be opened or read).
std::optional<std::string> ListCrawlsText(const LibraryBinding& library,
                                          const std::string& database_path);

// The pages a stored crawl holds so far, as the library's metrics engine counts them; none when
// the library cannot say.
std::optional<long long> CountStoredPages(const LibraryBinding& library,
                                          const std::string& database_path,
                                          const std::string& crawl_session_id);

// One stored crawl, with the defaults of absent keys.
struct CrawlListEntry {
  int id = 0;  // the database row id: larger is later
  std::string crawl_session_id;
  std::string start_url;
  std::string start_time;
  std::string end_time;  // "(unfinished)" for a crawl that never ended (null)
  bool finished = true;  // false when end_time is null
  int total_pages = 0;
  std::string app_version;
};

// One element of the crawl list; a present key of another kind throws the JSON library's type
// error.
CrawlListEntry ReadCrawlEntry(const nlohmann::json& entry);

// The entries of a crawl-list text in list order; none, with the JSON library's reason in
// `error`, for a text that is not an array of objects whose keys have their kinds.
std::optional<std::vector<CrawlListEntry>> ParseCrawlList(const std::string& text,
                                                          std::string* error = nullptr);

// The latest crawl that stored a page (the largest row id among them; equal ids keep the
// earlier entry); none when no crawl stored one. A crawl that stored nothing is no report's
// subject, however late it ran.
const CrawlListEntry* LatestCrawlWithPages(const std::vector<CrawlListEntry>& crawls);

const CrawlListEntry* FindCrawl(const std::vector<CrawlListEntry>& crawls,
                                const std::string& crawl_session_id);

// The crawl that one crawl of `start_url` added: among the entries whose session ids are not in
// `before`, the latest with that start URL, else the latest of all; none when there is none.
const CrawlListEntry* NewCrawlOf(const std::vector<CrawlListEntry>& crawls,
                                 const std::set<std::string>& before, const std::string& start_url);

}  // namespace tarvelin::gui
