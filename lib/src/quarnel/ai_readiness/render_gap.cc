#include "quarnel/ai_readiness/render_gap.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/html/selector.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin::ai_readiness {
namespace {
constexpr Category kRenderGapGates[] = {Category::kAiReadiness};
constexpr IssueRule kRenderGapIssues[] = {
    {"ai_readiness.app_shell_only", Severity::kHigh},
    {"ai_readiness.probable_client_rendering", Severity::kHigh},
    {"ai_readiness.text_requires_javascript", Severity::kHigh},
    {"ai_readiness.headings_require_javascript", Severity::kHigh},
    {"ai_readiness.links_require_javascript", Severity::kHigh},
    {"ai_readiness.json_ld_requires_javascript", Severity::kHigh},
};
}  // namespace

constexpr CheckTable kRenderGapTable = {"rendering gap", kRenderGapGates, kRenderGapIssues, {}};

namespace {

using base::html::Selector;

const Selector& json_ld_selector() {
  static const Selector& selector = Selector::builtin(R"(script[type="application/ld+json"])");
  return selector;
}

// The folded text length from which a page counts as rendered on the server.
constexpr std::uint64_t kServerRenderedChars = 200;

// The scalar values of `text` once its white-space runs are single blanks and its ends are
// trimmed: the non-blank characters plus one per gap between words.
// Counting stops at `limit`, when given.
std::uint64_t folded_length(std::string_view text,
                            std::uint64_t limit = std::numeric_limits<std::uint64_t>::max()) {
  std::uint64_t count = 0;
  bool in_word = false;
  bool had_word = false;
  std::size_t pos = 0;
  while (pos < text.size() && count < limit) {
    const char32_t c = base::next_code_point(text, pos);
    if (base::is_white_space(c)) {
      in_word = false;
      continue;
    }
    if (!in_word && had_word) ++count;
    in_word = true;
    had_word = true;
    ++count;
  }
  return count;
}

// The share of `rendered` that `raw` lacks, as a whole percentage rounded half away from zero.
std::uint64_t rendered_only_percent(std::uint64_t raw, std::uint64_t rendered) {
  if (rendered <= raw) return 0;
  const double share = static_cast<double>(rendered - raw) / static_cast<double>(rendered);
  return static_cast<std::uint64_t>(std::round(share * 100.0));
}

void add_gap(std::vector<WarningOutput>& issues, std::string_view key, std::uint64_t percent) {
  if (percent >= 50) issues.push_back(make_warning(key, {{"percent", std::to_string(percent)}}));
}

}  // namespace

RenderStats render_gap_stats(const base::html::Document& document) {
  static const Selector& body = Selector::builtin("body");
  static const Selector& headings = Selector::builtin("h1, h2, h3");
  static const Selector& links = Selector::builtin("a[href]");
  RenderStats stats;
  if (const auto element = document.select_first(body)) {
    stats.text_chars = folded_length(element->text());
  }
  stats.headings = document.select(headings).size();
  stats.links = document.select(links).size();
  stats.json_ld_scripts = document.select(json_ld_selector()).size();
  return stats;
}

std::vector<WarningOutput> check_client_rendering(const PageFacts& facts) {
  static const Selector& headings = Selector::builtin("h1, h2, h3");
  static const Selector& links = Selector::builtin("a[href]");
  static const Selector& scripts = Selector::builtin("script");
  static const Selector& spa_roots = Selector::builtin(
      "#root, #app, #__next, #__nuxt, [data-reactroot], [data-server-rendered], [ng-app], "
      "[ng-version], astro-island");
  // A page with a heading or with enough text is rendered on the server: most pages stop at the
  // first heading, and the text is counted only as far as the threshold.
  if (facts.select_first(headings)) return {};
  const std::uint64_t text_chars = folded_length(facts.body_text(), kServerRenderedChars);
  if (text_chars >= kServerRenderedChars) return {};
  const std::size_t link_count = facts.select(links).size();
  const std::size_t script_count = facts.select(scripts).size();
  const bool mount_point = facts.select_first(spa_roots).has_value();
  const std::string chars = std::to_string(text_chars);
  if (script_count >= 1 && mount_point && link_count < 2) {
    return {make_warning("ai_readiness.app_shell_only", {{"chars", chars}})};
  }
  if (link_count < 2 && script_count >= 3 && text_chars < 50) {
    return {make_warning("ai_readiness.probable_client_rendering", {{"chars", chars}})};
  }
  return {};
}

std::vector<WarningOutput> render_gap_check(const base::html::Document& raw,
                                            const base::html::Document& rendered) {
  const RenderStats before = render_gap_stats(raw);
  const RenderStats after = render_gap_stats(rendered);
  std::vector<WarningOutput> issues;
  add_gap(issues, "ai_readiness.text_requires_javascript",
          rendered_only_percent(before.text_chars, after.text_chars));
  add_gap(issues, "ai_readiness.headings_require_javascript",
          rendered_only_percent(before.headings, after.headings));
  add_gap(issues, "ai_readiness.links_require_javascript",
          rendered_only_percent(before.links, after.links));
  if (before.json_ld_scripts == 0 && after.json_ld_scripts != 0) {
    issues.push_back(make_simple_warning("ai_readiness.json_ld_requires_javascript"));
  }
  return issues;
}

}  // namespace tarvelin::ai_readiness
