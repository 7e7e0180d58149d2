// Site findings: rows of `pages` that hold a finding about the whole site rather than a page
// (the AI-readiness findings on robots.txt and llms.txt, the field data of the site's origin).
// The crawl stores them as page rows so that every report and export carries them, and marks
// each by its crawl-configuration text. Page counts, page lists and rankings leave them out.
#pragma once

#include <string_view>

namespace tarvelin::storage {

// The crawl-configuration text of an AI-readiness finding row.
inline constexpr std::string_view kAiReadinessFindingMarker = R"({"ai_readiness":true})";
// The crawl-configuration text of the row that holds the origin's field data.
inline constexpr std::string_view kFieldDataFindingMarker = R"({"field_vitals":true})";

// Whether a page row with this crawl configuration is a site finding.
constexpr bool is_site_finding(std::string_view crawl_config) noexcept {
  return crawl_config == kAiReadinessFindingMarker || crawl_config == kFieldDataFindingMarker;
}

// An SQL condition, true for the rows of `pages` under the alias `p` that are pages and not
// site findings (a row of a foreign file without a configuration counts as a page). Both
// markers are fixed texts, so the condition takes no parameter.
inline constexpr std::string_view kPageIsNotSiteFindingSql =
    R"(coalesce(p.crawl_config, '') NOT IN ('{"ai_readiness":true}', '{"field_vitals":true}'))";

}  // namespace tarvelin::storage
