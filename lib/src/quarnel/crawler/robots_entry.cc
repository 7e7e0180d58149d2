#include "quarnel/crawler/robots_entry.h"

namespace tarvelin::crawler {

std::shared_ptr<const RobotsRules> RobotsEntry::get() const {
  std::lock_guard lock(mutex_);
  return value_;
}

std::shared_ptr<const RobotsRules> RobotsEntry::get_or_load(
    const std::function<RobotsRules()>& load) {
  {
    std::unique_lock lock(mutex_);
    permit_free_.wait(lock, [this] { return value_ != nullptr || !loading_; });
    if (value_) return value_;
    loading_ = true;
  }
  std::shared_ptr<const RobotsRules> loaded;
  try {
    loaded = std::make_shared<const RobotsRules>(load());
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      loading_ = false;
    }
    permit_free_.notify_one();
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    value_ = loaded;
    loading_ = false;
  }
  permit_free_.notify_all();
  return loaded;
}

}  // namespace tarvelin::crawler
