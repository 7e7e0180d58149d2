// Whether a page's content reaches crawlers that do not run JavaScript: the served HTML alone
// (an empty app shell, a page built by scripts) and, for pages a browser rendered, what the
// rendering added to the served HTML.
#pragma once

#include <cstdint>
#include <vector>

#include "base/html/document.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin::ai_readiness {

// The rendering gap check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kRenderGapTable;

struct RenderStats {
  // Characters (scalar values) of the first body's text, script and style text included,
  // with white-space runs folded to single blanks and none at either end; 0 without a body.
  std::uint64_t text_chars = 0;
  std::uint64_t headings = 0;         // h1, h2, h3
  std::uint64_t links = 0;            // a[href]
  std::uint64_t json_ld_scripts = 0;  // script[type="application/ld+json"]
};

RenderStats render_gap_stats(const base::html::Document& document);

// At most one issue: "ai_readiness.app_shell_only" for a near-empty page with a script, a
// single-page-application mount point and fewer than two links, else
// "ai_readiness.probable_client_rendering" for a near-empty page with three or more scripts and
// fewer than two links. Any h1-h3, or 200 characters of text, clears the page.
std::vector<WarningOutput> check_client_rendering(const PageFacts& facts);

// Compares the served HTML (`raw`) with the browser's DOM (`rendered`): an issue for text,
// headings and links of which at least half appear only after rendering, and one for
// structured data that only the rendered DOM carries.
std::vector<WarningOutput> render_gap_check(const base::html::Document& raw,
                                            const base::html::Document& rendered);

}  // namespace tarvelin::ai_readiness
