#include "quarnel/site_ai_readiness/llms_txt.h"

#include <algorithm>

#include "base/regex_classes.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin::ai_readiness {
namespace {
constexpr Category kLlmsTxtGates[] = {Category::kAiReadiness};
constexpr IssueRule kLlmsTxtIssues[] = {
    {"ai_readiness.llms_txt_missing", Severity::kLow},
    {"ai_readiness.llms_txt_empty", Severity::kMedium},
    {"ai_readiness.llms_txt_no_title", Severity::kMedium},
    {"ai_readiness.llms_txt_no_summary", Severity::kLow},
    {"ai_readiness.llms_txt_no_links", Severity::kMedium},
    {"ai_readiness.llms_txt_unresolvable_links", Severity::kLow},
};
}  // namespace

constexpr CheckTable kLlmsTxtTable = {"llms.txt", kLlmsTxtGates, kLlmsTxtIssues, {}};

namespace {

// The targets of the markdown links of one line, as the pattern
//   \[([^\]]*)\]\(([^)\s]+)[^)]*\)
// gives them (its group 2, match after match): bracketed text, then a parenthesised target
// whose first run without ")" and white space is the link (a quoted title after it is left
// out). A backtracking engine takes time quadratic in a line of unclosed openings ("[a](b"
// repeated); this scan reads the line a bounded number of times. Every bracket and parenthesis
// searched for lies further right than the last one found, so each is searched for once.
class MarkdownLinks {
 public:
  explicit MarkdownLinks(std::string_view line) : line_(line) {}

  void append_targets(std::vector<std::string>& links) {
    if (!base::is_valid_utf8(line_)) return;
    std::size_t from = 0;
    for (std::size_t open; (open = line_.find('[', from)) != std::string_view::npos;) {
      from = open + 1;
      // The text runs to the first "]", which "(" must follow.
      const std::size_t close = next_at_or_after(close_bracket_, ']', open + 1);
      if (close == std::string_view::npos) return;
      if (close + 1 >= line_.size() || line_[close + 1] != '(') continue;
      const std::size_t target = close + 2;
      const std::size_t target_end = link_end(target);
      if (target_end == target) continue;
      // The link and whatever follows it run to the first ")".
      const std::size_t paren = next_at_or_after(close_paren_, ')', target_end);
      if (paren == std::string_view::npos) return;
      links.emplace_back(line_.substr(target, target_end - target));
      from = paren + 1;
    }
  }

 private:
  // The first `c` at or after `at`, with `found` the last answer for this character.
  std::size_t next_at_or_after(std::size_t& found, char c, std::size_t at) const noexcept {
    if (found == std::string_view::npos || found < at) found = line_.find(c, at);
    return found;
  }

  // The end of the run of characters other than ")" and white space (\s) from `at`. A link
  // that is read either is the match or leaves no ")" for any later one, so each character is
  // read once here.
  std::size_t link_end(std::size_t at) const noexcept {
    std::size_t end = at;
    while (end < line_.size() && line_[end] != ')') {
      std::size_t next;
      if (base::is_regex_space(base::char_at(line_, end, next))) break;
      end = next;
    }
    return end;
  }

  std::string_view line_;
  std::size_t close_bracket_ = std::string_view::npos;
  std::size_t close_paren_ = std::string_view::npos;
};

bool is_resolvable(std::string_view link) {
  return link.starts_with('/') || link.starts_with("http://") || link.starts_with("https://");
}

void add_links(std::string_view line, std::vector<std::string>& links) {
  MarkdownLinks(line).append_targets(links);
}

}  // namespace

LlmsTxt parse_llms_txt(std::string_view text) {
  LlmsTxt parsed;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string_view line = base::trim_white_space(raw);
    if (line.starts_with("# ")) {
      if (!parsed.title) {
        const std::string_view title = base::trim_white_space(line.substr(2));
        if (!title.empty()) parsed.title = std::string(title);
      }
    } else if (!line.starts_with("## ") && line.starts_with('>') && !parsed.summary) {
      const std::string_view summary = base::trim_white_space(line.substr(1));
      if (!summary.empty()) parsed.summary = std::string(summary);
    }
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
    findings.push_back(make_warning("ai_readiness.llms_txt_unresolvable_links",
                                    {{"count", std::to_string(unresolvable)}}));
  }
  return findings;
}

}  // namespace tarvelin::ai_readiness
