// What a benchmark crawl stored: the page count of its session.
#pragma once

#include <string>

#include "quarnel/storage/database.h"
#include "quarnel/storage/statements_sessions.h"

namespace tarvelin::bench {

// The page count the crawl recorded for its session; 0 when it cannot be read.
inline double stored_pages(const std::string& db_path, const std::string& session_id) {
  auto database = storage::open_crawl_database(db_path);
  if (!database) return 0;
  auto record = storage::get_crawl_metadata(*database, session_id);
  if (!record || !*record) return 0;
  return (**record).total_pages;
}

}  // namespace tarvelin::bench
