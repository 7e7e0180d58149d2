/*
 * Keeps each session's context in a process-wide map behind a mutex and spots the phrases that
 * switch the memory. The free load and store functions forward to one shared map object that deals
 * in whole copies, so a change means loading a context, editing the copy and storing it back.
 * Finding a directive touches no stored state; acting on it is left to the caller.
 */
#include "quarnel/questions/nl_session_context.h"

#include <array>
#include <map>
#include <mutex>

#include "base/contains.h"

namespace tarvelin::questions {
namespace {

// Each row must fill all four slots: a shorter list would be padded with empty views, which the
// search would test as phrases too.
struct DirectivePhrases {
  ContextDirective directive;
  std::array<std::string_view, 4> phrases;
};

// Tested in this order: a question that also names a weaker directive gets the first one.
constexpr std::array<DirectivePhrases, 3> kDirectives{{
    {ContextDirective::kReset,
     {"reset context", "clear context", "forget previous query", "forget context"}},
    {ContextDirective::kDisable,
     {"disable context memory", "turn off context memory", "do not remember context",
      "don't remember context"}},
    {ContextDirective::kEnable,
     {"enable context memory", "turn on context memory", "remember context",
      "use session context"}},
}};

// Session id (exact bytes) to its context. Entries are never removed; the map lives as long as
// the process.
class SessionContexts {
 public:
  std::optional<NlSessionContext> load(std::string_view session_id) {
    std::lock_guard lock(mutex_);
    const auto it = contexts_.find(session_id);
    if (it == contexts_.end()) return std::nullopt;
    // The copy is made while the lock is still held, so a concurrent store cannot change it
    // midway.
    return it->second;
  }
  void store(std::string_view session_id, const NlSessionContext& context) {
    std::lock_guard lock(mutex_);
    contexts_.insert_or_assign(std::string(session_id), context);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, NlSessionContext, std::less<>> contexts_;
};

SessionContexts& session_contexts() {
  static SessionContexts contexts;
  return contexts;
}

}  // namespace

const char* context_directive_name(ContextDirective directive) {
  switch (directive) {
    case ContextDirective::kEnable:
      return "enable";
    case ContextDirective::kDisable:
      return "disable";
    case ContextDirective::kReset:
      return "reset";
  }
  // Reached only by a value outside the enumerators.
  return "reset";
}

// Plain substring search, so row order decides: "do not remember context" also contains the enable
// phrase "remember context" and gives kDisable only because that row is tested earlier.
std::optional<ContextDirective> find_context_directive(std::string_view lower_question) {
  for (const DirectivePhrases& entry : kDirectives) {
    for (std::string_view phrase : entry.phrases) {
      if (base::contains(lower_question, phrase)) return entry.directive;
    }
  }
  return std::nullopt;
}

std::optional<NlSessionContext> load_session_context(std::string_view session_id) {
  return session_contexts().load(session_id);
}

void store_session_context(std::string_view session_id, const NlSessionContext& context) {
  session_contexts().store(session_id, context);
}

}  // namespace tarvelin::questions
