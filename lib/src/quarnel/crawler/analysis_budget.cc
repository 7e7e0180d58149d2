/*
 * Keeps a count of reckoned bytes under one mutex: take() blocks until its amount fits and hands
 * out a Share, whose destructor returns the amount and wakes the waiters. A Share holds a plain
 * pointer to its budget, so the budget must outlive it.
 */
#include "quarnel/crawler/analysis_budget.h"

#include <algorithm>

namespace tarvelin::crawler {

AnalysisBudget::Share::Share(Share&& other) noexcept
    : budget_(other.budget_), bytes_(other.bytes_) {
  // Only one of the two shares may return the bytes; the emptied one also covers nothing from now
  // on.
  other.budget_ = nullptr;
}

AnalysisBudget::Share::~Share() {
  if (budget_ != nullptr) budget_->give_back(bytes_);
}

bool AnalysisBudget::Share::covers(std::size_t bytes) const noexcept {
  return budget_ != nullptr && bytes_ >= std::min(bytes, budget_->capacity_);
}

std::size_t AnalysisBudget::reckoned_bytes(std::string_view content) noexcept {
  // Closing tags count too: "<p>a</p>" is 8 bytes with two '<', reckoned at 8 + 2 * 16 = 40.
  const auto tags = static_cast<std::size_t>(std::count(content.begin(), content.end(), '<'));
  return content.size() + kBytesPerTag * tags;
}

AnalysisBudget::Share AnalysisBudget::take(std::size_t bytes) {
  // Uncapped, a page larger than the budget would wait for ever.
  bytes = std::min(bytes, capacity_);
  std::unique_lock lock(mutex_);
  // Every share is given back when its page's analysis and storage end, so the wait is bounded
  // by the analyses running now.
  ++waiting_;
  freed_.wait(lock, [&] { return held_ + bytes <= capacity_; });
  --waiting_;
  held_ += bytes;
  return Share(this, bytes);
}

std::size_t AnalysisBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t AnalysisBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void AnalysisBudget::give_back(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
  }
  // Takers wait for different amounts, so all are woken and each tests whether its own fits.
  freed_.notify_all();
}

}  // namespace tarvelin::crawler
