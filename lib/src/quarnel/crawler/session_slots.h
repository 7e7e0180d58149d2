// The crawler state's two session slots: the open crawl database and the crawl session id.
// Session storage fills them when a session starts; page tasks, the field-data step and the
// session's close read them.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

#include "quarnel/storage/database.h"

namespace tarvelin::crawler {

// An optional value behind its own reader-writer lock, empty until a writer puts one in.
template <typename T>
class SharedSlot {
 public:
  // Holds the read lock for as long as it lives.
  class Reader {
   public:
    const std::optional<T>& operator*() const { return *value_; }
    const std::optional<T>* operator->() const { return value_; }

   private:
    friend class SharedSlot;
    Reader(std::shared_mutex& mutex, const std::optional<T>& value)
        : lock_(mutex), value_(&value) {}

    std::shared_lock<std::shared_mutex> lock_;
    const std::optional<T>* value_;
  };

  Reader read() const { return Reader(mutex_, value_); }

  // A copy of the value, taken under the read lock.
  std::optional<T> get() const { return *read(); }

  // Replaces the value (dropping any previous one) under the write lock.
  void put(T value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::optional<T> value_;
};

// Each slot is shared on its own, so a page task can hold exactly these and outlive the loop
// that started it. Lock order where both are held: database, then session_id.
struct SessionSlots {
  std::shared_ptr<SharedSlot<storage::CrawlDatabase>> database =
      std::make_shared<SharedSlot<storage::CrawlDatabase>>();
  std::shared_ptr<SharedSlot<std::string>> session_id = std::make_shared<SharedSlot<std::string>>();
};

}  // namespace tarvelin::crawler
