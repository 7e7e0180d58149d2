// Which crawled pages the field-data step asks about.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "quarnel/storage/page_record.h"

namespace tarvelin {

// A page fetched with status 200 whose URL parses as an absolute http or https URL.
bool is_ok_http_page(const storage::PageRecord& row);

// The first `limit` URLs after a stable sort by path depth (non-empty path segments; query
// and fragment do not count), then length in bytes, then bytes. Equal texts keep their order,
// so a URL stored twice is kept twice.
std::vector<std::string> sort_pages_by_depth(const std::vector<std::string>& urls,
                                             std::size_t limit);

}  // namespace tarvelin
