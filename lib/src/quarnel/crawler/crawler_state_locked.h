// A value of the crawler state that page tasks share: held behind its own reader-writer lock,
// reached through guards that hold the lock for as long as they live.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace tarvelin::crawler {

template <typename T>
class Locked {
 public:
  template <typename Lock, typename Pointer>
  class Guard {
   public:
    Guard(std::shared_mutex& mutex, Pointer value) : lock_(mutex), value_(value) {}
    auto& operator*() const { return *value_; }
    auto* operator->() const { return value_; }

   private:
    Lock lock_;
    Pointer value_;
  };

  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  Guard<std::shared_lock<std::shared_mutex>, const T*> read() const { return {mutex_, &value_}; }
  Guard<std::unique_lock<std::shared_mutex>, T*> write() { return {mutex_, &value_}; }

 private:
  mutable std::shared_mutex mutex_;
  T value_;
};

}  // namespace tarvelin::crawler
