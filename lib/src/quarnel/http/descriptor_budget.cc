#include "quarnel/http/descriptor_budget.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/descriptor_limit.h"

namespace tarvelin::http {
namespace {

// Kept for everything that is not a curl handle: at least this many, and an eighth of the
// limit where that is more.
constexpr std::size_t kMinimumReserve = 32;

// How often the first waiter looks again for idle handles to close: handles become idle when
// a transfer ends, and nothing signals that to the budget.
constexpr std::chrono::milliseconds kEvictionInterval{20};

}  // namespace

DescriptorBudget::Units::Units(Units&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), count_(std::exchange(other.count_, 0)) {}

DescriptorBudget::Units& DescriptorBudget::Units::operator=(Units&& other) noexcept {
  if (this != &other) {
    give_back();
    budget_ = std::exchange(other.budget_, nullptr);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

DescriptorBudget::Units::~Units() { give_back(); }

void DescriptorBudget::Units::give_back() noexcept {
  if (budget_ != nullptr) budget_->give(count_);
  budget_ = nullptr;
  count_ = 0;
}

DescriptorBudget& DescriptorBudget::process() {
  static DescriptorBudget* const budget = new DescriptorBudget(&base::descriptor_limit);
  return *budget;
}

DescriptorBudget::DescriptorBudget(std::size_t (*limit)() noexcept) : limit_(limit) {}

std::size_t DescriptorBudget::size_for(std::size_t descriptor_limit) noexcept {
  const std::size_t reserve = std::max(kMinimumReserve, descriptor_limit / 8);
  return descriptor_limit > reserve ? descriptor_limit - reserve : 0;
}

DescriptorBudget::Units DescriptorBudget::take(std::size_t count) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  for (;;) {
    if (ticket == serving_) {
      const std::size_t size = size_for(limit_());
      if (in_use_ == 0 || in_use_ + count <= size) break;
      lock.unlock();
      const bool closed = close_all_idle();
      lock.lock();
      if (closed) continue;
    }
    freed_.wait_for(lock, kEvictionInterval);
  }
  ++serving_;
  in_use_ += count;
  lock.unlock();
  freed_.notify_all();  // the next in line may fit too
  return Units(this, count);
}

std::size_t DescriptorBudget::waiters() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(next_ticket_ - serving_);
}

bool DescriptorBudget::close_all_idle() {
  std::lock_guard lock(holders_mutex_);
  bool closed = false;
  for (const auto& [owner, close_idle] : holders_) closed = close_idle() || closed;
  return closed;
}

void DescriptorBudget::add_idle_handles(const void* owner, std::function<bool()> close_idle) {
  std::lock_guard lock(holders_mutex_);
  holders_.emplace_back(owner, std::move(close_idle));
}

void DescriptorBudget::remove_idle_handles(const void* owner) {
  std::lock_guard lock(holders_mutex_);
  std::erase_if(holders_, [owner](const auto& holder) { return holder.first == owner; });
}

void DescriptorBudget::give(std::size_t count) noexcept {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= count;
  }
  freed_.notify_all();
}

}  // namespace tarvelin::http
