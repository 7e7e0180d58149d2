/*
 * Turns the table of page checks into the kinds that run on one page, and a kind into its check
 * object. Both selections send a stretch of the table through one filter, select(), so they agree
 * on every row they share and keep the table's order. The chosen kinds can go to
 * build_page_analyzers(), whose factory makes the objects; create_page_check() finds the kind's
 * row and lets that row build. No state is kept here between calls.
 */
#include "quarnel/page/analyzer_registry.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <utility>

namespace tarvelin {
namespace {

// select_page_analyzers() starts after it.
static_assert(std::ranges::find(kPageChecks, AnalyzerKind::kLinks, &PageCheck::kind) !=
              kPageChecks.end());

// The row of `kind`; null for a value no row has.
const PageCheck* row_of(AnalyzerKind kind) noexcept {
  const auto row = std::ranges::find(kPageChecks, kind, &PageCheck::kind);
  return row == kPageChecks.end() ? nullptr : &*row;
}

// Appends the kinds of `checks` that run on the page, in their order.
void select(std::span<const PageCheck> checks, const CategoryFilter& filter, AnalyzerSelection page,
            std::vector<AnalyzerKind>& kinds) {
  for (const PageCheck& check : checks) {
    // For an XML page with external links disabled, only kStructuredData, kLinks and kUrl can get
    // past these two tests.
    if (page.is_xml && !check.runs_on_xml) continue;
    if (check.kind == AnalyzerKind::kExternalLink && page.disable_external_links) continue;
    const std::span<const Category> gates = check.table->gates;
    // One enabled gate category is enough.
    if (gates.empty() || filter.any_enabled(gates)) kinds.push_back(check.kind);
  }
}

}  // namespace

std::string_view analyzer_kind_name(AnalyzerKind kind) noexcept {
  const PageCheck* row = row_of(kind);
  return row ? row->name : std::string_view();
}

std::ostream& operator<<(std::ostream& out, AnalyzerKind kind) {
  return out << analyzer_kind_name(kind);
}

std::vector<AnalyzerKind> select_page_checks(const CategoryFilter& filter, AnalyzerSelection page) {
  std::vector<AnalyzerKind> kinds;
  select(kPageChecks, filter, page, kinds);
  return kinds;
}

std::vector<AnalyzerKind> select_page_analyzers(const CategoryFilter& filter,
                                                AnalyzerSelection page) {
  const auto links = std::ranges::find(kPageChecks, AnalyzerKind::kLinks, &PageCheck::kind);
  std::vector<AnalyzerKind> kinds;
  // The assertion above guarantees that the link row exists, so stepping past it stays within the
  // table.
  select(std::span(std::next(links), kPageChecks.end()), filter, page, kinds);
  return kinds;
}

void build_page_analyzers(AnalyzerList& analyzers, std::span<const AnalyzerKind> kinds,
                          const AnalyzerFactory& factory) {
  analyzers.clear();
  for (AnalyzerKind kind : kinds) {
    // A null from the factory is skipped, so `analyzers` can be shorter than `kinds` and positions
    // in the two need not match.
    if (auto analyzer = factory(kind)) analyzers.push_back(std::move(analyzer));
  }
}

std::unique_ptr<Analyzer> create_page_check(AnalyzerKind kind, const PageCheckContext& page) {
  const PageCheck* row = row_of(kind);
  return row ? row->build(page) : nullptr;
}

}  // namespace tarvelin
