// The crawl configuration family of the C interface: thin wrappers over the core record.
#include "ffi/config.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "crawl_logic/config_setup.h"
#include "ffi/c_text.h"
#include "ffi/guard.h"

namespace {

using tarvelin::ffi::from_c_text;
using tarvelin::ffi::guarded;
using tarvelin::ffi::to_c_text;
using Record = tarvelin::CrawlConfig;

// The member pointer picks the field, so one body serves every plain text getter. The result is a
// fresh copy that the caller releases with free_string; NULL means a null record, a text holding a
// NUL byte or no memory.
char* get_text(const CrawlConfig* config, std::string Record::*field) {
  if (config == nullptr) return nullptr;
  return to_c_text(config->*field);
}

// An unset field and a null record both give NULL, while a field set to an empty text gives an
// empty C text, so a host can tell unset from empty.
char* get_optional_text(const CrawlConfig* config, std::optional<std::string> Record::*field) {
  if (config == nullptr || !(config->*field)) return nullptr;
  return to_c_text(*(config->*field));
}

int get_flag(const CrawlConfig* config, bool Record::*field) {
  // The member access binds first, then &&, then the conditional, so a null record is never read
  // and gives 0.
  return config != nullptr && config->*field ? 1 : 0;
}

// Keeps the low 32 bits of a 64-bit field: 4294967301, which is 2^32 + 5, reads as 5. Values set
// through this interface are 32-bit and come back whole.
std::uint32_t get_low_32(const CrawlConfig* config, std::uint64_t Record::*field) {
  return config == nullptr ? 0 : static_cast<std::uint32_t>(config->*field);
}

// A plain text field has no unset state, so NULL is ignored just like text that is not valid
// UTF-8, and the old value stays. An empty text is valid and does replace it.
void set_text(CrawlConfig* config, std::string Record::*field, const char* text) {
  // Copying the text allocates and can throw, and an exception must not travel into a C caller.
  guarded([&] {
    const std::optional<std::string_view> value = from_c_text(text);
    if (config == nullptr || !value) return;
    // The view only borrows the caller's buffer, so the record takes its own copy and the host may
    // free its text after the call.
    config->*field = std::string(*value);
  });
}

void set_optional_text(CrawlConfig* config, std::optional<std::string> Record::*field,
                       const char* text) {
  guarded([&] {
    if (config == nullptr) return;
    // NULL has to be told apart before the conversion, because from_c_text gives nullopt both for
    // NULL and for invalid UTF-8. The first unsets the field, the second leaves it as it was.
    if (text == nullptr) {
      (config->*field).reset();
      return;
    }
    if (const std::optional<std::string_view> value = from_c_text(text)) {
      config->*field = std::string(*value);
    }
  });
}

// Any value other than 0 counts as true, so a flag set with 5 or -1 reads back as 1.
void set_flag(CrawlConfig* config, bool Record::*field, int value) {
  if (config != nullptr) config->*field = value != 0;
}

}  // namespace

extern "C" {

// Returns NULL for a NULL or non-UTF-8 URL. Otherwise the caller owns the record and must hand it
// to crawl_free exactly once.
CrawlConfig* crawl_config_new(const char* url) {
  return guarded<CrawlConfig*>(nullptr, [&]() -> CrawlConfig* {
    const std::optional<std::string_view> start_url = from_c_text(url);
    if (!start_url) return nullptr;
    // The unique_ptr owns the record while the defaults are applied, so an exception there does
    // not leak it.
    auto config = std::make_unique<CrawlConfig>(Record::with_url(std::string(*start_url)));
    // The defaults are read once, here. Setters called later override them, and a later change of
    // the environment does not reach this record.
    tarvelin::apply_environment_defaults(*config);
    return config.release();
  });
}

// Deleting a null pointer does nothing, so NULL is accepted. A pointer obtained from
// crawl_config_get_max_pages is dead after this call.
void crawl_free(CrawlConfig* config) { delete config; }

// Each call of a text getter allocates again, and the copy does not follow later changes to the
// record.
char* crawl_config_get_url(const CrawlConfig* c) { return get_text(c, &Record::url); }
char* crawl_config_get_locale(const CrawlConfig* c) { return get_text(c, &Record::locale); }
char* crawl_config_get_user_agent(const CrawlConfig* c) { return get_text(c, &Record::user_agent); }
char* crawl_config_get_device(const CrawlConfig* c) { return get_text(c, &Record::device); }
char* crawl_config_get_audit_profile(const CrawlConfig* c) {
  return get_text(c, &Record::audit_profile);
}
char* crawl_config_get_anthropic_model(const CrawlConfig* c) {
  return get_text(c, &Record::anthropic_model);
}
char* crawl_config_get_deepseek_model(const CrawlConfig* c) {
  return get_text(c, &Record::deepseek_model);
}
char* crawl_config_get_openai_model(const CrawlConfig* c) {
  return get_text(c, &Record::openai_model);
}
char* crawl_config_get_gemini_model(const CrawlConfig* c) {
  return get_text(c, &Record::gemini_model);
}

// From here on the getters read optional fields, where NULL is an ordinary answer meaning that
// nothing was set.
char* crawl_config_get_log_file(const CrawlConfig* c) {
  return get_optional_text(c, &Record::log_file);
}
char* crawl_config_get_db_path(const CrawlConfig* c) {
  return get_optional_text(c, &Record::db_path);
}
char* crawl_config_get_html_templates_dir(const CrawlConfig* c) {
  return get_optional_text(c, &Record::html_templates_dir);
}
char* crawl_config_get_semantic_query(const CrawlConfig* c) {
  return get_optional_text(c, &Record::semantic_query);
}
char* crawl_config_get_anthropic_prompt_file(const CrawlConfig* c) {
  return get_optional_text(c, &Record::anthropic_prompt_file);
}
char* crawl_config_get_deepseek_prompt_file(const CrawlConfig* c) {
  return get_optional_text(c, &Record::deepseek_prompt_file);
}
char* crawl_config_get_openai_prompt_file(const CrawlConfig* c) {
  return get_optional_text(c, &Record::openai_prompt_file);
}
char* crawl_config_get_gemini_prompt_file(const CrawlConfig* c) {
  return get_optional_text(c, &Record::gemini_prompt_file);
}

// The flag getters answer 0 both for a false flag and for a null record.
int crawl_config_get_spa(const CrawlConfig* c) { return get_flag(c, &Record::spa); }
int crawl_config_get_is_sitemap(const CrawlConfig* c) { return get_flag(c, &Record::is_sitemap); }
int crawl_config_get_disable_external_links(const CrawlConfig* c) {
  return get_flag(c, &Record::disable_external_links);
}
int crawl_config_get_ignore_robots(const CrawlConfig* c) {
  return get_flag(c, &Record::ignore_robots);
}
int crawl_config_get_use_anthropic(const CrawlConfig* c) {
  return get_flag(c, &Record::use_anthropic);
}
int crawl_config_get_use_deepseek(const CrawlConfig* c) {
  return get_flag(c, &Record::use_deepseek);
}
int crawl_config_get_use_openai(const CrawlConfig* c) { return get_flag(c, &Record::use_openai); }
int crawl_config_get_use_gemini(const CrawlConfig* c) { return get_flag(c, &Record::use_gemini); }
int crawl_config_get_enable_semantic_analysis(const CrawlConfig* c) {
  return get_flag(c, &Record::enable_semantic_analysis);
}
int crawl_config_get_enable_force_directed_graph(const CrawlConfig* c) {
  return get_flag(c, &Record::enable_force_directed_graph);
}
int crawl_config_get_enable_tree_graph(const CrawlConfig* c) {
  return get_flag(c, &Record::enable_tree_graph);
}
int crawl_config_get_enable_word_cloud(const CrawlConfig* c) {
  return get_flag(c, &Record::enable_word_cloud);
}

// The record holds this count in 64 bits while the C interface gives it 32, hence the narrowing
// getter.
uint32_t crawl_config_get_concurrent_requests(const CrawlConfig* c) {
  return get_low_32(c, &Record::concurrent_requests);
}
uint32_t crawl_config_get_query_limit(const CrawlConfig* c) {
  return get_low_32(c, &Record::query_limit);
}
// The rate limit crosses in its full 64 bits, so it needs no narrowing helper.
uint64_t crawl_config_get_rate_limit(const CrawlConfig* c) {
  return c == nullptr ? 0 : c->rate_limit;
}
uint32_t crawl_config_get_segment_count(const CrawlConfig* c) {
  return c == nullptr ? 0 : static_cast<std::uint32_t>(c->segments.size());
}

// The limit is handed out as a pointer into the record rather than a fresh allocation, so a
// host that reads it needs no release function and cannot leak it.
const uint64_t* crawl_config_get_max_pages(const CrawlConfig* c) {
  // NULL covers both a null record and a crawl without a limit; a limit of 0 comes back as a
  // pointer to 0.
  if (c == nullptr || !c->max_pages) return nullptr;
  // Valid until the limit is reset or the record is freed. Setting a new number over an existing
  // one writes to the same place, so a pointer still held then shows the new number.
  return &*c->max_pages;
}

// For these text setters NULL is no way to clear a field: it changes nothing.
void crawl_config_set_locale(CrawlConfig* c, const char* v) { set_text(c, &Record::locale, v); }
void crawl_config_set_user_agent(CrawlConfig* c, const char* v) {
  set_text(c, &Record::user_agent, v);
}
void crawl_config_set_device(CrawlConfig* c, const char* v) { set_text(c, &Record::device, v); }
void crawl_config_set_audit_profile(CrawlConfig* c, const char* v) {
  set_text(c, &Record::audit_profile, v);
}
void crawl_config_set_anthropic_model(CrawlConfig* c, const char* v) {
  set_text(c, &Record::anthropic_model, v);
}
void crawl_config_set_deepseek_model(CrawlConfig* c, const char* v) {
  set_text(c, &Record::deepseek_model, v);
}
void crawl_config_set_openai_model(CrawlConfig* c, const char* v) {
  set_text(c, &Record::openai_model, v);
}
void crawl_config_set_gemini_model(CrawlConfig* c, const char* v) {
  set_text(c, &Record::gemini_model, v);
}

// For the optional fields NULL does clear the value, and invalid UTF-8 keeps it.
void crawl_config_set_log_file(CrawlConfig* c, const char* v) {
  set_optional_text(c, &Record::log_file, v);
}
void crawl_config_set_db_path(CrawlConfig* c, const char* v) {
  set_optional_text(c, &Record::db_path, v);
}
void crawl_config_set_semantic_query(CrawlConfig* c, const char* v) {
  set_optional_text(c, &Record::semantic_query, v);
}
// None of the getters above returns an API key, so a host that needs the key again must keep its
// own copy.
void crawl_config_set_anthropic_api_key(CrawlConfig* c, const char* v) {
  set_optional_text(c, &Record::anthropic_api_key, v);
}
void crawl_config_set_anthropic_prompt_file(CrawlConfig* c, const char* v) {
  set_optional_text(c, &Record::anthropic_prompt_file, v);
}
void crawl_config_set_deepseek_api_key(CrawlConfig* c, const char* v) {
  set_optional_text(c, &Record::deepseek_api_key, v);
}
void crawl_config_set_deepseek_prompt_file(CrawlConfig* c, const char* v) {
  set_optional_text(c, &Record::deepseek_prompt_file, v);
}
void crawl_config_set_openai_api_key(CrawlConfig* c, const char* v) {
  set_optional_text(c, &Record::openai_api_key, v);
}
void crawl_config_set_openai_prompt_file(CrawlConfig* c, const char* v) {
  set_optional_text(c, &Record::openai_prompt_file, v);
}
void crawl_config_set_gemini_api_key(CrawlConfig* c, const char* v) {
  set_optional_text(c, &Record::gemini_api_key, v);
}
void crawl_config_set_gemini_prompt_file(CrawlConfig* c, const char* v) {
  set_optional_text(c, &Record::gemini_prompt_file, v);
}

// Follows the same three-way rule as set_optional_text, but goes through
// set_config_html_templates_dir instead of assigning the field directly.
void crawl_config_set_html_templates_dir(CrawlConfig* c, const char* folder) {
  guarded([&] {
    if (c == nullptr) return;
    if (folder == nullptr) {
      // nullopt stands for no folder, as distinct from an empty text, which is passed on as text.
      tarvelin::set_config_html_templates_dir(*c, std::nullopt);
      return;
    }
    if (const std::optional<std::string_view> text = from_c_text(folder)) {
      tarvelin::set_config_html_templates_dir(*c, *text);
    }
  });
}

void crawl_config_set_spa(CrawlConfig* c, int v) { set_flag(c, &Record::spa, v); }
void crawl_config_set_is_sitemap(CrawlConfig* c, int v) { set_flag(c, &Record::is_sitemap, v); }
void crawl_config_set_disable_external_links(CrawlConfig* c, int v) {
  set_flag(c, &Record::disable_external_links, v);
}
void crawl_config_set_ignore_robots(CrawlConfig* c, int v) {
  set_flag(c, &Record::ignore_robots, v);
}
void crawl_config_set_use_anthropic(CrawlConfig* c, int v) {
  set_flag(c, &Record::use_anthropic, v);
}
void crawl_config_set_use_deepseek(CrawlConfig* c, int v) { set_flag(c, &Record::use_deepseek, v); }
void crawl_config_set_use_openai(CrawlConfig* c, int v) { set_flag(c, &Record::use_openai, v); }
void crawl_config_set_use_gemini(CrawlConfig* c, int v) { set_flag(c, &Record::use_gemini, v); }
void crawl_config_set_enable_semantic_analysis(CrawlConfig* c, int v) {
  set_flag(c, &Record::enable_semantic_analysis, v);
}
void crawl_config_set_enable_force_directed_graph(CrawlConfig* c, int v) {
  set_flag(c, &Record::enable_force_directed_graph, v);
}
void crawl_config_set_enable_tree_graph(CrawlConfig* c, int v) {
  set_flag(c, &Record::enable_tree_graph, v);
}
void crawl_config_set_enable_word_cloud(CrawlConfig* c, int v) {
  set_flag(c, &Record::enable_word_cloud, v);
}

// The value widens into the 64-bit field without a range check, so 0 is stored as given.
void crawl_config_set_concurrent_requests(CrawlConfig* c, uint32_t v) {
  if (c != nullptr) c->concurrent_requests = v;
}
void crawl_config_set_query_limit(CrawlConfig* c, uint32_t v) {
  if (c != nullptr) c->query_limit = v;
}
void crawl_config_set_rate_limit(CrawlConfig* c, uint64_t milliseconds) {
  if (c != nullptr) c->rate_limit = milliseconds;
}
// The limit comes by pointer so that NULL can mean no limit, leaving 0 as a real limit that allows
// no page. The number is copied, so the caller's variable need not live on.
void crawl_config_set_max_pages(CrawlConfig* c, const uint64_t* max_pages) {
  if (c == nullptr) return;
  if (max_pages == nullptr) {
    c->max_pages.reset();
  } else {
    c->max_pages = *max_pages;
  }
}

// Appends one entry per call, so order is kept and a repeated name adds a second entry. The
// pattern is not tested here.
void crawl_config_add_segment(CrawlConfig* c, const char* name, const char* pattern) {
  guarded([&] {
    if (c == nullptr || name == nullptr || pattern == nullptr) return;
    // Unlike the text setters, this converts with utf8_lossy, so a name or pattern that is not
    // valid UTF-8 does not cause the segment to be dropped.
    c->segments.push_back({tarvelin::base::utf8_lossy(name), tarvelin::base::utf8_lossy(pattern)});
  });
}

// Afterwards crawl_config_get_segment_count gives 0, and new segments can be added to the same
// record.
void crawl_config_clear_segments(CrawlConfig* c) {
  if (c != nullptr) c->segments.clear();
}

}  // extern "C"
