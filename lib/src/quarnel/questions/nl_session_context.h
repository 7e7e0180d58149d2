// The conversation memory of metrics questions: per session id, whether memory is on and the
// last remembered question, kept in one process-wide map; and the phrases that switch it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvelin::questions {

// The executed plan of a remembered question (without its statement) and the question itself.
struct RememberedQuery {
  std::optional<std::int64_t> min_ttfb_ms;
  std::optional<std::int64_t> top_n;
  std::string metric;
  std::string question;
  std::optional<std::string> page_filter;
  std::optional<std::string> crawl_domain;
  std::optional<std::string> topic_include;
  std::optional<std::string> topic_exclude;
  std::optional<std::pair<std::string, std::string>> compare_topics;
};

struct NlSessionContext {
  std::optional<RememberedQuery> last_query;
  bool memory_enabled = false;
};

enum class ContextDirective { kEnable, kDisable, kReset };

// "enable", "disable" or "reset".
const char* context_directive_name(ContextDirective directive);

// The directive a lower-cased question holds, by the first phrase found: reset phrases first,
// then disable, then enable.
std::optional<ContextDirective> find_context_directive(std::string_view lower_question);

// A copy of the session's context, or nullopt when the session has none (or the map's lock is
// unusable). Any thread.
std::optional<NlSessionContext> load_session_context(std::string_view session_id);

// Inserts or replaces the session's context. Any thread.
void store_session_context(std::string_view session_id, const NlSessionContext& context);

}  // namespace tarvelin::questions
