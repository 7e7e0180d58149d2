// One origin's slot in the robots cache: a cell set once, by the one task that holds its
// permit, and read without change afterwards.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "quarnel/crawler/robots_rules.h"

namespace tarvelin::crawler {

class RobotsEntry {
 public:
  // The rules once set; null before.
  std::shared_ptr<const RobotsRules> get() const;

  // The rules, loading them with `load` when no task has set them yet. While one caller
  // loads, the others wait and then take its value. A load that gives no rules, or ends by an
  // exception, gives the permit back, so the next waiting caller loads instead; its caller gets
  // null.
  std::shared_ptr<const RobotsRules> get_or_load(
      const std::function<std::optional<RobotsRules>()>& load);

 private:
  void give_permit_back();

  mutable std::mutex mutex_;
  std::condition_variable permit_free_;
  bool loading_ = false;
  std::shared_ptr<const RobotsRules> value_;
};

}  // namespace tarvelin::crawler
