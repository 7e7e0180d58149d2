#include "quarnel/crawler/page_limit.h"

namespace tarvelin::crawler {

bool PageLimit::take() noexcept {
  if (!max_pages_) return true;
  std::uint64_t taken = taken_.load();
  do {
    if (taken >= *max_pages_) return false;
  } while (!taken_.compare_exchange_weak(taken, taken + 1));
  return true;
}

void PageLimit::give_back() noexcept {
  if (max_pages_) taken_.fetch_sub(1);
}

bool PageLimit::reached() const noexcept { return max_pages_ && taken_.load() >= *max_pages_; }

}  // namespace tarvelin::crawler
