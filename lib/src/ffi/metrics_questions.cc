// The question exports: natural-language questions about a stored crawl, answered as JSON text.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ffi/c_text.h"
#include "ffi/guard.h"
#include "quarnel/questions/metrics_answer.h"
#include "quarnel/questions/metrics_question_engine.h"
#include "tarvelin_lib.h"

extern "C" {

// NULL stands for a text that from_c_text refuses or for an exception caught by guarded(). An
// error from the question engine is not NULL: it comes back as JSON text of its own.
char* query_crawl_metrics_nl_ffi_with_options(const char* database_path, const char* session_id,
                                              const char* question, int explain) {
  // The lambda names its return type because its returns mix nullptr and char*, which deduction
  // would reject.
  return tarvelin::ffi::guarded<char*>(nullptr, [&]() -> char* {
    const std::optional<std::string_view> path = tarvelin::ffi::from_c_text(database_path);
    const std::optional<std::string_view> session = tarvelin::ffi::from_c_text(session_id);
    const std::optional<std::string_view> text = tarvelin::ffi::from_c_text(question);
    if (!path || !session || !text) return nullptr;
    auto answer = tarvelin::questions::query_crawl_metrics_nl(*path, *session, *text, explain != 0);
    // Just one branch runs, so the answer is either moved out or asked for its error, never both.
    const nlohmann::json json =
        answer ? std::move(answer).value()
               : tarvelin::questions::metrics_failure_json(answer.error(), *text);
    // With the replace handler, invalid UTF-8 becomes U+FFFD; the default handler would throw, and
    // guarded() would turn the whole answer into NULL.
    return tarvelin::ffi::to_c_text(
        json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  });
}

char* query_crawl_metrics_nl_ffi(const char* database_path, const char* session_id,
                                 const char* question) {
  return query_crawl_metrics_nl_ffi_with_options(database_path, session_id, question, 0);
}

}  // extern "C"
