/*
 * Keeps one origin's rules and lets one caller at a time load them, outside the mutex, so get()
 * does not wait for a load.
 */
#include "quarnel/crawler/robots_entry.h"

namespace tarvelin::crawler {

std::shared_ptr<const RobotsRules> RobotsEntry::get() const {
  std::lock_guard lock(mutex_);
  return value_;
}

std::shared_ptr<const RobotsRules> RobotsEntry::get_or_load(
    const std::function<std::optional<RobotsRules>()>& load) {
  {
    std::unique_lock lock(mutex_);
    // A woken caller either finds the rules or takes over the load.
    permit_free_.wait(lock, [this] { return value_ != nullptr || !loading_; });
    if (value_) return value_;
    loading_ = true;
  }
  std::shared_ptr<const RobotsRules> loaded;
  try {
    if (auto rules = load()) loaded = std::make_shared<const RobotsRules>(std::move(*rules));
  } catch (...) {
    // Without this, waiting callers would sleep on after a throwing load.
    give_permit_back();
    throw;
  }
  if (!loaded) {
    give_permit_back();
    return nullptr;
  }
  {
    std::lock_guard lock(mutex_);
    value_ = loaded;
    loading_ = false;
  }
  permit_free_.notify_all();
  return loaded;
}

void RobotsEntry::give_permit_back() {
  {
    std::lock_guard lock(mutex_);
    loading_ = false;
  }
  // One waiter is enough, since just one can load next.
  permit_free_.notify_one();
}

}  // namespace tarvelin::crawler
