// Every check's table, gathered in one list: the severity map and the catalogue test read it.
#pragma once

#include <span>

#include "quarnel/audit/check_table.h"

namespace tarvelin {

// The page checks in running order, then the page's other producers of issues, the crawl's
// and the site-level checks, and last the keys no check issues.
std::span<const CheckTable* const> check_tables() noexcept;

}  // namespace tarvelin
