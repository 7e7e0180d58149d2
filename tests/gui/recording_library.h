// A stub of every library export the program calls for crawls, stored crawls, exports and
// questions. Each call is recorded as a line ("spa(1)", "set_db_path(/x/crawl.db)"); a crawl
// adds a stored crawl to the crawl list, as the library's database would hold it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "gui_fakes.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui::testing {

// The faked exports are plain functions with no argument for state of their own, so what they
// share lives here and is reached through g_recorder. The mutex guards every other field, since
// exports may be called from a worker thread while a test reads. It is not recursive: recorded()
// and forget_calls() take it themselves, so never call them while holding it.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> calls;
  // The crawl list: "[" + entries joined by commas + "]".
  std::vector<std::string> crawls;
  // Crawl reads this under the lock when it runs, so a change counts for crawls that run
  // afterwards, not for entries already listed.
  int pages_per_crawl = 3;  // what the next crawl stores
  std::string answer = R"({"value":1,"metric":"page_count"})";
  // Ids ascend from 1 and are not reset by forget_calls(), so a session id is never handed out
  // twice by one Recorder.
  int next_id = 1;

  // The calls so far, and forgetting them; each under the lock.
  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex);
    return calls;
  }
  // Only the call lines go; the stored crawls and the next id stay, so a test can set up crawls
  // first and then look at the calls of one step alone.
  void forget_calls() {
    std::lock_guard lock(mutex);
    calls.clear();
  }
};
// Must point to a living Recorder before any recorded export runs, because the fakes dereference
// it without a check.
inline Recorder* g_recorder = nullptr;

// Takes the lock itself, so a caller must not hold it already. Query, for one, records first and
// locks afterwards.
inline void RecordCall(std::string call) {
  std::lock_guard lock(g_recorder->mutex);
  g_recorder->calls.push_back(std::move(call));
}

// Adds a stored crawl to the list and returns its crawl session id.
inline std::string AddStoredCrawl(const std::string& url, int pages) {
  // The id is taken and the entry appended under one lock, so the list stays in id order even with
  // crawls on several threads.
  std::lock_guard lock(g_recorder->mutex);
  const int id = g_recorder->next_id++;
  const std::string session = "crawl-" + std::to_string(id);
  g_recorder->crawls.push_back(R"({"id":)" + std::to_string(id) + R"(,"crawl_session_id":")" +
                               session + R"(","start_url":")" + url + R"(","total_pages":)" +
                               std::to_string(pages) + "}");
  return session;
}

namespace recording {

inline int g_token = 0;
// An opaque handle: the address of an int, not of a real config, so nothing may read through it.
// It is non-null and the same for every config.
inline CrawlConfig* Token() { return reinterpret_cast<CrawlConfig*>(&g_token); }
// Crawl receives only the opaque token, so ConfigNew leaves the url here for it. With two configs
// made in a row, the later url is the one crawled.
inline std::string g_crawl_url;

// The copy comes from malloc by way of strdup and belongs to the caller, which is why FreeString
// releases it with std::free and not delete.
inline char* Text(const std::string& text) { return strdup(text.c_str()); }
inline void FreeString(char* text) { std::free(text); }

inline bool SetDbPath(const char* path) {
  RecordCall(std::string("set_db_path(") + path + ")");
  return true;
}
inline bool SetLogFile(const char* path) {
  RecordCall(std::string("set_log_file(") + path + ")");
  return true;
}
inline bool SetTemplatesDir(const char* folder) {
  RecordCall(std::string("set_html_templates_dir(") + folder + ")");
  return true;
}
inline CrawlConfig* ConfigNew(const char* url) {
  RecordCall(std::string("crawl_config_new(") + url + ")");
  g_crawl_url = url;
  return Token();
}
inline void Crawl(const CrawlConfig*) {
  RecordCall("crawl");
  int pages = 0;
  {
    // The inner block gives the lock back before AddStoredCrawl takes the same mutex; holding it
    // across that call would deadlock.
    std::lock_guard lock(g_recorder->mutex);
    pages = g_recorder->pages_per_crawl;
  }
  AddStoredCrawl(g_crawl_url, pages);
}
inline void CrawlFree(CrawlConfig*) { RecordCall("crawl_free"); }
inline void Concurrent(CrawlConfig*, uint32_t n) {
  RecordCall("concurrent_requests(" + std::to_string(n) + ")");
}
inline void RateLimit(CrawlConfig*, uint64_t n) {
  RecordCall("rate_limit(" + std::to_string(n) + ")");
}
inline void QueryLimit(CrawlConfig*, uint32_t n) {
  RecordCall("query_limit(" + std::to_string(n) + ")");
}
inline void MaxPages(CrawlConfig*, const uint64_t* n) {
  // A null pointer is recorded as max_pages(NULL), which a test can tell from a limit of zero,
  // max_pages(0).
  RecordCall("max_pages(" + (n == nullptr ? std::string("NULL") : std::to_string(*n)) + ")");
}
// A plain function pointer carries no name to record, so the name is a template argument and each
// setter becomes a function of its own. Flag<k_spa> called with 1 records "spa(1)".
template <const char* kName>
void Flag(CrawlConfig*, int value) {
  RecordCall(std::string(kName) + "(" + std::to_string(value) + ")");
}
template <const char* kName>
void TextSetter(CrawlConfig*, const char* value) {
  RecordCall(std::string(kName) + "(" + value + ")");
}
template <const char* kName>
bool Prompt(const char* value) {
  RecordCall(std::string(kName) + "(" + value + ")");
  return true;
}
template <const char* kName>
void Clear() {
  RecordCall(std::string(kName));
}

// Not recorded, so listing the crawls, however often, leaves the call lines as they were.
inline char* ListCrawls(const char*) {
  std::lock_guard lock(g_recorder->mutex);
  std::string list = "[";
  for (size_t i = 0; i < g_recorder->crawls.size(); ++i) {
    if (i > 0) list += ",";
    list += g_recorder->crawls[i];
  }
  return Text(list + "]");
}
// No file is written: the caller gets the path a report would have, the folder plus "/report". The
// folder is not part of the recorded line.
inline char* Export(const char*, const char* session, uint32_t code, const char* folder) {
  RecordCall(std::string("export(") + session + "," + std::to_string(code) + ")");
  return Text(std::string(folder) + "/report");
}
inline char* Query(const char*, const char* session, const char* question) {
  RecordCall(std::string("query(") + session + "," + question + ")");
  std::lock_guard lock(g_recorder->mutex);
  return Text(g_recorder->answer);
}
// Records the same "query(...)" line as Query and ignores the option, so a test cannot tell from
// the calls which of the two exports was used.
inline char* QueryWithOptions(const char*, const char* session, const char* question, int) {
  return Query(nullptr, session, question);
}

// A string literal cannot be a template argument, but a named array with linkage can.
// RECORDED_NAME(spa) defines k_spa holding "spa".
#define RECORDED_NAME(name) inline constexpr char k_##name[] = #name;
RECORDED_NAME(spa)
RECORDED_NAME(is_sitemap)
RECORDED_NAME(disable_external_links)
RECORDED_NAME(enable_semantic_analysis)
RECORDED_NAME(locale)
RECORDED_NAME(user_agent)
RECORDED_NAME(device)
RECORDED_NAME(audit_profile)
RECORDED_NAME(semantic_query)
#define RECORDED_PROVIDER(p)     \
  RECORDED_NAME(use_##p)         \
  RECORDED_NAME(p##_api_key)     \
  RECORDED_NAME(p##_model)       \
  RECORDED_NAME(p##_prompt_file) \
  RECORDED_NAME(p##_prompt)      \
  RECORDED_NAME(clear_##p##_prompt)
RECORDED_PROVIDER(openai)
RECORDED_PROVIDER(anthropic)
RECORDED_PROVIDER(deepseek)
RECORDED_PROVIDER(gemini)
#undef RECORDED_PROVIDER
#undef RECORDED_NAME

}  // namespace recording

// Adds every recorded export to the library.
inline void InstallRecordingLibrary(FakeLibrary& library) {
  using namespace recording;
  library.add("free_string", FreeString);
  library.add("set_db_path", SetDbPath);
  library.add("set_log_file", SetLogFile);
  library.add("set_html_templates_dir", SetTemplatesDir);
  library.add("crawl_config_new", ConfigNew);
  library.add("crawl", Crawl);
  library.add("crawl_free", CrawlFree);
  library.add("crawl_config_set_concurrent_requests", Concurrent);
  library.add("crawl_config_set_rate_limit", RateLimit);
  library.add("crawl_config_set_max_pages", MaxPages);
  library.add("crawl_config_set_query_limit", QueryLimit);
  library.add("crawl_config_set_spa", Flag<k_spa>);
  library.add("crawl_config_set_is_sitemap", Flag<k_is_sitemap>);
  library.add("crawl_config_set_disable_external_links", Flag<k_disable_external_links>);
  library.add("crawl_config_set_enable_semantic_analysis", Flag<k_enable_semantic_analysis>);
  library.add("crawl_config_set_locale", TextSetter<k_locale>);
  library.add("crawl_config_set_user_agent", TextSetter<k_user_agent>);
  library.add("crawl_config_set_device", TextSetter<k_device>);
  library.add("crawl_config_set_audit_profile", TextSetter<k_audit_profile>);
  library.add("crawl_config_set_semantic_query", TextSetter<k_semantic_query>);
// For openai, "crawl_config_set_use_openai" records "use_openai(1)". The two prompt exports take
// no config and lack the crawl_config_ prefix; "set_openai_prompt" is recorded as
// "openai_prompt(...)", without "set_".
#define ADD_PROVIDER(p)                                                                \
  library.add("crawl_config_set_use_" #p, Flag<k_use_##p>);                            \
  library.add("crawl_config_set_" #p "_api_key", TextSetter<k_##p##_api_key>);         \
  library.add("crawl_config_set_" #p "_model", TextSetter<k_##p##_model>);             \
  library.add("crawl_config_set_" #p "_prompt_file", TextSetter<k_##p##_prompt_file>); \
  library.add("set_" #p "_prompt", Prompt<k_##p##_prompt>);                            \
  library.add("clear_" #p "_prompt", Clear<k_clear_##p##_prompt>);
  ADD_PROVIDER(openai)
  ADD_PROVIDER(anthropic)
  ADD_PROVIDER(deepseek)
  ADD_PROVIDER(gemini)
#undef ADD_PROVIDER
  library.add("list_all_crawls_ffi", ListCrawls);
  library.add("export_crawl_by_id_path_ffi", Export);
  library.add("query_crawl_metrics_nl_ffi", Query);
  library.add("query_crawl_metrics_nl_ffi_with_options", QueryWithOptions);
}

}  // namespace tarvelin::gui::testing
