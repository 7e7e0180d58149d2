// The site-level AI-readiness findings in the crawl database: one page row for robots.txt and
// one for llms.txt, each with its findings as the output "warnings", so reports show them like
// the issues of any crawled page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <optional>
#include "base/url.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/storage/database.h"

namespace tarvelin::ai_readiness {

// Findings whose key begins with "ai_readiness.llms_txt" go to the row of /llms.txt, all others
// to the row of /robots.txt (both resolved against the site root); a row has status 0, no
// content or headers, and `crawl_config` as its configuration text. Nothing is stored without
// findings, database or session. A failed insert is logged under "log.database_error" and the
// other row is still attempted. Callers that share the database hold its lock while this runs.
void store_ai_readiness_findings(std::vector<WarningOutput> findings, const base::Url& site_root,
                                 const std::optional<storage::CrawlDatabase>& database,
                                 const std::optional<std::string>& session_id,
                                 std::string_view crawl_config);

}  // namespace tarvelin::ai_readiness
