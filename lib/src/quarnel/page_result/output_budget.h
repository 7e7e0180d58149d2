// The room a page's stored result has: four bytes for each byte of the page, and 1 MiB besides.
//
// The sections of the result that grow with the page's elements (its issues, links, link
// records, texts, n-grams, resources, web-vitals findings, CSS, scripts, structured data and
// accessibility violations) take their entries from it as they are made, each up to its own
// share, so that no section can crowd out the others. An entry that does not fit is left out,
// and the page's result says how many were, one issue per stored member. Without the bound, a
// page of small elements that each yield a record (an image, a link, a JSON-LD item) stores
// records tens or hundreds of times its own size. The shares were chosen from real pages,
// large documentation pages among them, which use less than two thirds of any share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// The output budget check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kOutputBudgetTable;

enum class OutputSection : std::uint8_t {
  kIssues,          // the page's issue list, stored twice (in its result and on its own)
  kLinks,           // internal and external links, stored twice (in its result and its row)
  kLinkRecords,     // link_analysis
  kResources,       // stylesheets, scripts and images
  kTexts,           // headings and additional_info
  kNgrams,          // ngrams_1, ngrams_2, ngrams_3
  kWebVitals,       // the metrics' issues and the recommendations
  kCss,             // css_analysis
  kJavaScript,      // javascript_analysis
  kStructuredData,  // structured_data_analysis
  kAccessibility,   // accessibility_analysis
};

inline constexpr std::size_t kOutputSections = 11;

class OutputBudget {
 public:
  // No bound: every entry fits.
  OutputBudget() noexcept;
  // The room of a page of `page_bytes` bytes.
  explicit OutputBudget(std::uint64_t page_bytes) noexcept;

  // The bytes `section` may still take.
  std::uint64_t room(OutputSection section) const noexcept;
  // Takes `bytes` for `section` when they fit both its share and the whole; false otherwise.
  bool take(OutputSection section, std::uint64_t bytes) noexcept;
  // Gives back what `section` took, for a section that is made anew.
  void release(OutputSection section) noexcept;
  // Takes `bytes` from the whole for what the result holds besides its sections (its address
  // and fixed members), whether they fit or not.
  void charge(std::uint64_t bytes) noexcept;
  // Takes `bytes` from the whole, for a text the result holds besides its sections, when they
  // fit; false otherwise.
  bool take_whole(std::uint64_t bytes) noexcept;

  // Notes that `count` entries of the stored member `member` (a name of the page result, or of
  // one of its sections, that lives as long as the program) were left out; notes of one member
  // add up.
  void leave_out(std::string_view member, std::size_t count);
  // Forgets what was noted of `member`, for a member that is made anew.
  void forget_left_out(std::string_view member) noexcept;
  // The members with entries left out, in the order first noted, with their counts.
  const std::vector<std::pair<std::string_view, std::size_t>>& left_out() const noexcept {
    return left_out_;
  }

 private:
  std::uint64_t total_;
  std::uint64_t used_ = 0;
  std::array<std::uint64_t, kOutputSections> limits_{};
  std::array<std::uint64_t, kOutputSections> taken_{};
  std::vector<std::pair<std::string_view, std::size_t>> left_out_;
};

// Appends to `issues` one "page.entries_left_out" issue for each member the budget noted.
void report_left_out(const OutputBudget& budget, std::vector<WarningOutput>& issues);

}  // namespace tarvelin
