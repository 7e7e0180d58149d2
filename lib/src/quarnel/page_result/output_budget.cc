#include "quarnel/page_result/output_budget.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tarvelin {
namespace {
constexpr IssueRule kOutputBudgetIssues[] = {
    {"page.entries_left_out", Severity::kMedium},
};
}  // namespace

constexpr CheckTable kOutputBudgetTable = {"output budget", {}, kOutputBudgetIssues, {}};

namespace {

constexpr std::uint64_t kBytesPerPageByte = 4;
constexpr std::uint64_t kBaseBytes = 1u << 20;
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

// Each section's share of the whole, in eighths, by OutputSection. The largest shares real
// pages were seen to use: link records 0.40 and links 0.35 (a 2.3 MB index of 26,000 links),
// n-grams 0.37 (a release-notes page), issues 0.34, texts 0.23, accessibility 0.08, each of the
// others under 0.01. The shares add up to more than the whole: a page rarely fills more than
// two sections at once.
constexpr std::array<std::uint64_t, kOutputSections> kShareEighths = {
    4,  // issues
    5,  // links
    5,  // link records
    1,  // resources
    4,  // texts
    4,  // n-grams
    1,  // web vitals
    1,  // CSS
    1,  // JavaScript
    2,  // structured data
    2,  // accessibility
};

constexpr std::size_t index_of(OutputSection section) noexcept {
  return static_cast<std::size_t>(section);
}

}  // namespace

OutputBudget::OutputBudget() noexcept : total_(kUnbounded) { limits_.fill(kUnbounded); }

OutputBudget::OutputBudget(std::uint64_t page_bytes) noexcept
    : total_(kBaseBytes + kBytesPerPageByte * std::min(page_bytes, kUnbounded / 64)) {
  for (std::size_t i = 0; i < kOutputSections; ++i) limits_[i] = total_ / 8 * kShareEighths[i];
}

std::uint64_t OutputBudget::room(OutputSection section) const noexcept {
  const std::size_t i = index_of(section);
  return std::min(limits_[i] - taken_[i], total_ - used_);
}

bool OutputBudget::take(OutputSection section, std::uint64_t bytes) noexcept {
  if (bytes > room(section)) return false;
  taken_[index_of(section)] += bytes;
  used_ += bytes;
  return true;
}

void OutputBudget::release(OutputSection section) noexcept {
  std::uint64_t& taken = taken_[index_of(section)];
  used_ -= taken;
  taken = 0;
}

void OutputBudget::charge(std::uint64_t bytes) noexcept {
  used_ = bytes > total_ - used_ ? total_ : used_ + bytes;
}

bool OutputBudget::take_whole(std::uint64_t bytes) noexcept {
  if (bytes > total_ - used_) return false;
  used_ += bytes;
  return true;
}

void OutputBudget::leave_out(std::string_view member, std::size_t count) {
  if (count == 0) return;
  for (auto& [name, left_out] : left_out_) {
    if (name == member) {
      left_out += count;
      return;
    }
  }
  left_out_.emplace_back(member, count);
}

void OutputBudget::forget_left_out(std::string_view member) noexcept {
  std::erase_if(left_out_, [member](const auto& noted) { return noted.first == member; });
}

void report_left_out(const OutputBudget& budget, std::vector<WarningOutput>& issues) {
  for (const auto& [member, count] : budget.left_out()) {
    issues.push_back(make_warning("page.entries_left_out",
                                  {{"section", member}, {"count", std::to_string(count)}}));
  }
}

}  // namespace tarvelin
