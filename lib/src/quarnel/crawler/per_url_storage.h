// The page task's storage of an analysed page: its page row and its "complete_analysis" and
// "warnings" outputs.
#pragma once

#include <string>

#include "quarnel/crawler/found_links.h"
#include "quarnel/crawler/per_url_task.h"
#include "quarnel/page_result/page_output.h"

namespace tarvelin::crawler {

// Holds the database and session-id slots' read locks for the whole storage. Without a
// session it logs "log.database_not_initialized"; a failed page insert logs
// "log.database_error" and writes no outputs; an output that cannot be built, read back or
// inserted is left out silently. Nothing here changes the task's result.
// `html` is the page's content and `output` its page result. The result is released once it
// is written to text, before the rows go to the database (a page of many links would otherwise
// hold its analysis and its stored text at once); its links, internal then external, are
// returned. A stored page counts among the stored site pages unless it is a `redirect_answer`.
FoundLinks store_site_page(const PageTaskInput& input, const FetchedSitePage& page,
                           std::string html, PageOutput output, bool redirect_answer);

}  // namespace tarvelin::crawler
