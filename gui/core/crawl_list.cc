/*
 * Asks the library for its stored crawls and page counts, and picks entries from the parsed list.
 * Library functions are looked up by name at each call, and a missing function or a null reply
 * gives nullopt. ListCrawlsText supplies JSON that ParseCrawlList turns into entries; the finders
 * then return pointers into the caller's vector, which must outlive them unchanged.
 */
#include "core/crawl_list.h"

#include <nlohmann/json.hpp>

#include "tarvelin_lib.h"

namespace tarvelin::gui {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kUnfinished = "(unfinished)";

}  // namespace

// A missing key takes its default, but a value of the wrong type, such as a null start_url, makes
// value() throw, so callers need to catch Json::exception.
CrawlListEntry ReadCrawlEntry(const Json& entry) {
  CrawlListEntry read;
  read.id = entry.value("id", 0);
  read.crawl_session_id = entry.value("crawl_session_id", std::string());
  read.start_url = entry.value("start_url", std::string());
  read.start_time = entry.value("start_time", std::string());
  const auto end_time = entry.find("end_time");
  // Only an explicit null means unfinished; an entry with no end_time key counts as finished, with
  // an empty end time.
  read.finished = end_time == entry.end() || !end_time->is_null();
  // The null case must not reach value(), which would throw when converting null to a string.
  read.end_time = read.finished ? entry.value("end_time", std::string()) : std::string(kUnfinished);
  read.total_pages = entry.value("total_pages", 0);
  read.app_version = entry.value("app_version", std::string());
  return read;
}

namespace {

// The entry with the largest id among those `admit` accepts; equal ids keep the earlier one.
template <typename Admit>
const CrawlListEntry* Latest(const std::vector<CrawlListEntry>& crawls, Admit admit) {
  const CrawlListEntry* latest = nullptr;
  for (const CrawlListEntry& entry : crawls) {
    if (admit(entry) && (latest == nullptr || entry.id > latest->id)) latest = &entry;
  }
  return latest;
}

}  // namespace

std::optional<std::string> ListCrawlsText(const LibraryBinding& library,
                                          const std::string& database_path) {
  auto list = lookup_as<decltype(::list_all_crawls_ffi)>(library, "list_all_crawls_ffi");
  // free_string is required before the call is made, since the returned text could not be released
  // without it.
  if (database_path.empty() || list == nullptr || library.lookup("free_string") == nullptr) {
    return std::nullopt;
  }
  char* text = list(database_path.c_str());
  if (text == nullptr) return std::nullopt;
  return TakeLibraryText(library, text);
}

std::optional<long long> CountStoredPages(const LibraryBinding& library,
                                          const std::string& database_path,
                                          const std::string& crawl_session_id) {
  auto query =
      lookup_as<decltype(::query_crawl_metrics_nl_ffi)>(library, "query_crawl_metrics_nl_ffi");
  if (query == nullptr || library.lookup("free_string") == nullptr) return std::nullopt;
  char* reply = query(database_path.c_str(), crawl_session_id.c_str(), "how many pages?");
  if (reply == nullptr) return std::nullopt;
  const std::string text = TakeLibraryText(library, reply);
  try {
    const Json answer = Json::parse(text);
    // On a reply that is not an object find() gives end(), and the is_object() test then stops
    // before value() could throw.
    const auto value = answer.find("value");
    // {"metric":"page_count","value":12} gives 12; a value of 12.0 or "12", or another metric,
    // gives nullopt, so an answer to a different question is not taken for a page count.
    if (!answer.is_object() || answer.value("metric", std::string()) != "page_count" ||
        value == answer.end() || !value->is_number_integer()) {
      return std::nullopt;
    }
    return value->get<long long>();
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// All or nothing: one unreadable entry discards the whole list. An empty array is a success with
// no entries, and `error` is written only on failure.
std::optional<std::vector<CrawlListEntry>> ParseCrawlList(const std::string& text,
                                                          std::string* error) {
  try {
    const Json list = Json::parse(text);
    if (!list.is_array()) {
      if (error != nullptr) *error = "the crawl list is not an array";
      return std::nullopt;
    }
    std::vector<CrawlListEntry> entries;
    for (const Json& entry : list) entries.push_back(ReadCrawlEntry(entry));
    return entries;
  } catch (const Json::exception& failure) {
    if (error != nullptr) *error = failure.what();
    return std::nullopt;
  }
}

const CrawlListEntry* LatestCrawlWithPages(const std::vector<CrawlListEntry>& crawls) {
  return Latest(crawls, [](const CrawlListEntry& entry) { return entry.total_pages > 0; });
}

const CrawlListEntry* FindCrawl(const std::vector<CrawlListEntry>& crawls,
                                const std::string& crawl_session_id) {
  for (const CrawlListEntry& entry : crawls) {
    if (entry.crawl_session_id == crawl_session_id) return &entry;
  }
  return nullptr;
}

// `before` holds the session ids known earlier. A new crawl with exactly this start URL wins over
// a newer one with another URL; without such a match the newest new crawl is taken. With "a"
// known, and new crawls b (id 2, URL X) and c (id 3, URL Y), asking for X gives b and asking for Z
// gives c. Null when nothing is new.
const CrawlListEntry* NewCrawlOf(const std::vector<CrawlListEntry>& crawls,
                                 const std::set<std::string>& before,
                                 const std::string& start_url) {
  const auto is_new = [&before](const CrawlListEntry& entry) {
    return !before.contains(entry.crawl_session_id);
  };
  if (const CrawlListEntry* same_url = Latest(crawls, [&](const CrawlListEntry& entry) {
        return is_new(entry) && entry.start_url == start_url;
      })) {
    return same_url;
  }
  return Latest(crawls, is_new);
}

}  // namespace tarvelin::gui
