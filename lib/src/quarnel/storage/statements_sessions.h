// Statements on the rows of a crawl session: its `crawl_metadata` row, its `segments`, the job
// that ran it, and its deletion. Each takes the handle's mutex for its whole run, writes no log
// line and returns its failure to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quarnel/storage/crawl_metadata_record.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"

namespace tarvelin::storage {

// The new row id. A session id already present fails on its UNIQUE constraint.
DbResult<std::int64_t> insert_crawl_metadata(const CrawlDatabase& database,
                                             const CrawlMetadataRecord& record);

// Closes a session. A session id that names no row changes nothing and succeeds.
DbStatus update_crawl_metadata_end(const CrawlDatabase& database, std::string_view session_id,
                                   std::string_view end_time, std::int32_t total_pages);

DbResult<std::optional<CrawlMetadataRecord>> get_crawl_metadata(const CrawlDatabase& database,
                                                                std::string_view session_id);

// Every session of the file, latest start first.
DbResult<std::vector<CrawlMetadataRecord>> list_crawl_sessions(const CrawlDatabase& database);

// The same sessions as the stored-crawl list shows them: a session without an end time (still
// running, or cut off by a crash or a kill) has its total written only when it ends, so it
// gives the pages it has stored instead, site findings left out. A finished session keeps its
// recorded total.
DbResult<std::vector<CrawlMetadataRecord>> list_crawl_sessions_with_stored_pages(
    const CrawlDatabase& database);

// Stores one configured segment of a session, stamped now; returns the new row id.
DbResult<std::int64_t> insert_segment(const CrawlDatabase& database, std::string_view name,
                                      std::string_view rule, std::string_view session_id);

// Records the session and a heartbeat on a job registered outside the library. A job id that
// names no row changes nothing and succeeds.
DbStatus update_job_session(const CrawlDatabase& database, std::string_view job_id,
                            std::string_view session_id);

// Removes everything stored for the session, in one transaction: its analyzer outputs, pages,
// segments, page vectors, search-snippet rows and last its crawl_metadata row. Either all of it
// goes or nothing does. A session id that names nothing succeeds.
DbStatus delete_crawl_session(const CrawlDatabase& database, std::string_view session_id);

}  // namespace tarvelin::storage
