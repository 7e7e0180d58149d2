// Reading the stored search-snippet checks of a session. The library never writes them.
#pragma once

#include <string_view>
#include <vector>

#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"
#include "quarnel/storage/serp_analysis_result.h"

namespace tarvelin::storage {

// The session's rows (matched on `serp_analysis.session_id`) in id order.
DbResult<std::vector<SerpAnalysisResult>> get_serp_results(const CrawlDatabase& database,
                                                           std::string_view session_id);

}  // namespace tarvelin::storage
