#include "quarnel/crawler/page_limit.h"

#include <limits>
#include <utility>

namespace tarvelin::crawler {
namespace {

std::uint64_t duplicate_allowance(std::optional<std::uint64_t> max_pages) {
  if (!max_pages) return 0;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  if (*max_pages > kMost / PageLimit::kDuplicatesPerPage) return kMost;
  return *max_pages * PageLimit::kDuplicatesPerPage;
}

}  // namespace

PageLimit::PageLimit(std::optional<std::uint64_t> max_pages)
    : max_pages_(max_pages), duplicates_left_(duplicate_allowance(max_pages)) {}

PageLimit::Place::Place(Place&& other) noexcept : limit_(std::move(other.limit_)) {}

PageLimit::Place& PageLimit::Place::operator=(Place&& other) noexcept {
  if (this != &other) {
    give_back();
    limit_ = std::move(other.limit_);
  }
  return *this;
}

PageLimit::Place::~Place() { give_back(); }

void PageLimit::Place::arrive() noexcept {
  if (limit_) std::exchange(limit_, nullptr)->arrived_.fetch_add(1);
}

void PageLimit::Place::give_back() noexcept {
  if (limit_) std::exchange(limit_, nullptr)->held_.fetch_sub(1);
}

void PageLimit::Place::arrive_as_duplicate() noexcept {
  if (!limit_) return;
  std::uint64_t left = limit_->duplicates_left_.load();
  do {
    if (left == 0) {
      arrive();
      return;
    }
  } while (!limit_->duplicates_left_.compare_exchange_weak(left, left - 1));
  give_back();
}

std::optional<PageLimit::Place> PageLimit::take(const std::shared_ptr<PageLimit>& limit) noexcept {
  if (!limit || !limit->max_pages_) return Place();
  std::uint64_t held = limit->held_.load();
  do {
    if (held >= *limit->max_pages_) return std::nullopt;
  } while (!limit->held_.compare_exchange_weak(held, held + 1));
  return Place(limit);
}

bool PageLimit::reached() const noexcept { return max_pages_ && arrived_.load() >= *max_pages_; }

}  // namespace tarvelin::crawler
