// Statements on page vectors. Each takes the handle's mutex for its whole run, writes no log
// line and returns its failure to the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"
#include "quarnel/storage/page_vector_record.h"

namespace tarvelin::storage {

// Stores the record as the one vector of its URL: a row the URL already has, from any session,
// is replaced, so a re-crawl keeps semantic analysis working. Returns the new row id. A vector
// with a NaN or infinite value is refused and nothing is written.
DbResult<std::int64_t> insert_page_vector(const CrawlDatabase& database,
                                          const PageVectorRecord& record);

// Every page vector of the file, of every session, in table order.
DbResult<std::vector<PageVectorRecord>> get_all_page_vectors(const CrawlDatabase& database);

}  // namespace tarvelin::storage
