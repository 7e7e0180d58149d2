// How the issues of the page's checks come together on the page.
#pragma once

#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// Appends each issue of `found` whose message text `issues` does not hold yet, so the first
// report of a message wins.
void merge_issues(std::vector<WarningOutput>& issues, std::vector<WarningOutput> found);

// Runs every check once, in order, merging its issues; a check that gives up is skipped.
void run_analyzers(const std::vector<std::unique_ptr<Analyzer>>& analyzers,
                   const base::html::Document& document, const base::Url& page_url,
                   std::vector<WarningOutput>& issues);

}  // namespace tarvelin
