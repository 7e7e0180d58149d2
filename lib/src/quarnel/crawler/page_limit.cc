/*
 * Counts places in two atomics: take raises held_ and give_back lowers it, while keep raises kept_
 * and leaves held_ alone, so a kept place stays taken for good.
 */
#include "quarnel/crawler/page_limit.h"

#include <utility>

namespace tarvelin::crawler {

PageLimit::PageLimit(std::optional<std::uint64_t> max_pages) : max_pages_(max_pages) {}

PageLimit::Place::Place(Place&& other) noexcept : limit_(std::move(other.limit_)) {}

PageLimit::Place& PageLimit::Place::operator=(Place&& other) noexcept {
  if (this != &other) {
    give_back();
    limit_ = std::move(other.limit_);
  }
  return *this;
}

PageLimit::Place::~Place() { give_back(); }

void PageLimit::Place::keep() noexcept {
  if (limit_) std::exchange(limit_, nullptr)->kept_.fetch_add(1);
}

void PageLimit::Place::give_back() noexcept {
  if (limit_) std::exchange(limit_, nullptr)->held_.fetch_sub(1);
}

std::optional<PageLimit::Place> PageLimit::take(const std::shared_ptr<PageLimit>& limit) noexcept {
  if (!limit || !limit->max_pages_) return Place();
  std::uint64_t held = limit->held_.load();
  // A failed exchange reloads `held`, so the limit is checked again: with a limit of 5 and 4 held,
  // only one of two racing callers gets the last place.
  do {
    if (held >= *limit->max_pages_) return std::nullopt;
  } while (!limit->held_.compare_exchange_weak(held, held + 1));
  return Place(limit);
}

bool PageLimit::reached() const noexcept { return max_pages_ && kept_.load() >= *max_pages_; }

}  // namespace tarvelin::crawler
