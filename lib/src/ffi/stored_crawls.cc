// The stored-crawl exports: listing and deleting the crawl sessions of a database file. Each
// call opens its own connection and closes it before returning.
#include <optional>
#include <string_view>

#include "ffi/c_text.h"
#include "ffi/guard.h"
#include "quarnel/storage/crawl_metadata_record.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/statements_sessions.h"
#include "tarvelin_lib.h"

extern "C" {

// NULL covers a refused path, a failed open, a failed query and an exception. A query that
// succeeds with no sessions is not a failure and still goes on to the JSON step.
char* list_all_crawls_ffi(const char* database_path) {
  return tarvelin::ffi::guarded<char*>(nullptr, [&]() -> char* {
    const std::optional<std::string_view> path = tarvelin::ffi::from_c_text(database_path);
    if (!path) return nullptr;
    // The connection is a local of the lambda, so it lasts through the query and the building of
    // the text.
    auto database = tarvelin::storage::open_crawl_database(*path);
    if (!database) return nullptr;
    auto sessions = tarvelin::storage::list_crawl_sessions_with_stored_pages(*database);
    if (!sessions) return nullptr;
    return tarvelin::ffi::to_c_text(tarvelin::storage::crawl_metadata_list_json(*sessions));
  });
}

bool delete_crawl_session_ffi(const char* database_path, const char* session_id) {
  return tarvelin::ffi::guarded(false, [&] {
    const std::optional<std::string_view> path = tarvelin::ffi::from_c_text(database_path);
    const std::optional<std::string_view> session = tarvelin::ffi::from_c_text(session_id);
    // Both texts are checked before the database is opened, so a call with a refused session id
    // never touches the file.
    if (!path || !session) return false;
    auto database = tarvelin::storage::open_crawl_database(*path);
    if (!database) return false;
    // Reports only whether the delete succeeded; the reason for a failure is dropped, and a false
    // looks the same as one from a failed open.
    return tarvelin::storage::delete_crawl_session(*database, *session).ok();
  });
}

}  // extern "C"
