// The site's /llms.txt, the curated map of a site for assistants: its title, summary and links,
// and whether the file is usable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin::ai_readiness {

// The llms.txt check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kLlmsTxtTable;

struct LlmsTxt {
  std::optional<std::string> title;    // the first "# " line, never empty
  std::optional<std::string> summary;  // the first non-empty "> " blockquote, never empty
  std::vector<std::string> links;      // every markdown link target, in order
};

LlmsTxt parse_llms_txt(std::string_view text);

// Absent text (the fetch gave nothing): "ai_readiness.llms_txt_missing" alone; blank text:
// "ai_readiness.llms_txt_empty" alone. Otherwise a missing title, summary, links or, with
// links, the count of those that are neither absolute http(s) nor root-relative.
std::vector<WarningOutput> check_llms_txt(const std::optional<std::string>& text);

}  // namespace tarvelin::ai_readiness
