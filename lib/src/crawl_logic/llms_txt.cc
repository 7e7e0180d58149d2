/*
 * Reads an llms.txt text into a title, a summary and a list of link targets, then turns whatever
 * is absent or unusable into warnings. A missing or blank text yields one warning and is not
 * parsed, so the finer findings appear only for a text with content.
 */
#include "crawl_logic/llms_txt.h"

#include <algorithm>

#include "base/regex.h"
#include "base/unicode.h"

namespace tarvelin::ai_readiness {
namespace {

// A markdown link: bracketed text, then a parenthesised target whose first run without ")"
// and white space is the link (a quoted link title after it is left out).
const base::Regex& markdown_link_regex() {
  // `[Docs](/docs "Guide")` gives /docs as group 2. `[Docs]()` does not match, since the target
  // needs at least one character.
  static const base::Regex& regex = base::Regex::builtin(R"(\[([^\]]*)\]\(([^)\s]+)[^)]*\))");
  return regex;
}

// Judged by prefix alone, with no request made: /a.md passes, docs/a.md does not.
bool is_resolvable(std::string_view link) {
  return link.starts_with('/') || link.starts_with("http://") || link.starts_with("https://");
}

void add_links(std::string_view line, std::vector<std::string>& links) {
  for (const auto& captures : markdown_link_regex().captures_all(line)) {
    if (const auto target = captures.group(2)) links.emplace_back(target->text);
  }
}

}  // namespace

LlmsTxt parse_llms_txt(std::string_view text) {
  LlmsTxt parsed;
  std::size_t start = 0;
  // `<=` lets the last line through when no newline ends it. A text that does end in one adds an
  // empty line, which sets nothing; `end + 1` then passes the size and stops the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string_view line = base::trim_white_space(raw);
    if (line.starts_with("# ")) {
      // The first title wins; later "# " lines leave it alone.
      if (!parsed.title) {
        const std::string_view title = base::trim_white_space(line.substr(2));
        if (!title.empty()) parsed.title = std::string(title);
      }
    } else if (!line.starts_with("## ") && line.starts_with('>') && !parsed.summary) {
      // A bare ">" leaves the summary unset, so a later quoted line can still supply it.
      const std::string_view summary = base::trim_white_space(line.substr(1));
      if (!summary.empty()) parsed.summary = std::string(summary);
    }
    // Runs for title and summary lines too, so links inside them count. Matching is per line: a
    // link broken across two lines is not found.
    add_links(line, parsed.links);
    start = end + 1;
  }
  return parsed;
}

std::vector<WarningOutput> check_llms_txt(const std::optional<std::string>& text) {
  if (!text) return {make_simple_warning("ai_readiness.llms_txt_missing")};
  if (base::trim_white_space(*text).empty()) {
    return {make_simple_warning("ai_readiness.llms_txt_empty")};
  }
  const LlmsTxt parsed = parse_llms_txt(*text);
  std::vector<WarningOutput> findings;
  if (!parsed.title) findings.push_back(make_simple_warning("ai_readiness.llms_txt_no_title"));
  if (!parsed.summary) findings.push_back(make_simple_warning("ai_readiness.llms_txt_no_summary"));
  if (parsed.links.empty()) {
    findings.push_back(make_simple_warning("ai_readiness.llms_txt_no_links"));
  } else if (const auto unresolvable =
                 std::count_if(parsed.links.begin(), parsed.links.end(),
                               [](const auto& l) { return !is_resolvable(l); });
             unresolvable > 0) {
    // One finding covers them all: links /a, docs/b and c.md give a count of 2.
    findings.push_back(make_warning("ai_readiness.llms_txt_unresolvable_links",
                                    {{"count", std::to_string(unresolvable)}}));
  }
  return findings;
}

}  // namespace tarvelin::ai_readiness
