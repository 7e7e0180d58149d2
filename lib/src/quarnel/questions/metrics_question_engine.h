// Answers a natural-language question about a stored crawl: plans it, lets the session's
// context memory adjust the plan, runs reading statements on the crawl database and writes
// the answer object.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace tarvelin::questions {

// The answer object, or the failure text (a database error's own message). `session_id` is
// both the crawl session the statements read and the key of the context memory. The database
// is opened read-only; a directive ("enable context memory", ...) never opens it.
base::Result<nlohmann::json, std::string> query_crawl_metrics_nl(std::string_view db_path,
                                                                 std::string_view session_id,
                                                                 std::string_view question,
                                                                 bool explain);

}  // namespace tarvelin::questions
