/*
 * Reads a session's stored search-snippet rows with one locked select, returning them in
 * insertion-id order.
 */
#include "quarnel/storage/statements_serp.h"

#include "quarnel/storage/statements_protocol.h"

namespace tarvelin::storage {

// The fifteen columns are matched to SerpAnalysisResult::from_row by position, so neither side can
// be reordered alone. A session without rows gives an empty list.
DbResult<std::vector<SerpAnalysisResult>> get_serp_results(const CrawlDatabase& database,
                                                           std::string_view session_id) {
  const LockedConnection connection = database.lock();
  return select_all<SerpAnalysisResult>(
      connection,
      "SELECT\n"
      "                url, title, title_length, title_pixel_width, title_truncated,\n"
      "                meta_description, description_length, description_pixel_width, "
      "description_truncated,\n"
      "                og_title, og_description, twitter_title, twitter_description, issues, "
      "timestamp\n"
      "             FROM serp_analysis WHERE session_id = ?1 ORDER BY id",
      session_id);
}

}  // namespace tarvelin::storage
