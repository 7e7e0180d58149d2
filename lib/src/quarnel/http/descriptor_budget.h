// The open descriptors that the process's curl handles may hold between them, so that a crawl
// whose concurrency asks for more transfers than the descriptor limit can serve runs fewer at
// once instead of failing some of them for want of a socket.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace tarvelin::http {

// The descriptor limit belongs to the process, not to a client or a pool, so there is one
// budget per process. Each multi handle takes its share when it is made and gives it back when
// it is closed: what it may hold at most while a transfer runs. The budget is the soft limit
// less a reserve for everything else the process opens (the crawl database, the log, the
// browser's connection, the host program's own), read again at each request so that a limit
// raised later counts.
class DescriptorBudget {
 public:
  // Descriptors taken from the budget; they return to it when this is destroyed, which must
  // come after the handle that needed them has closed them.
  class Units {
   public:
    Units() = default;
    Units(Units&& other) noexcept;
    Units& operator=(Units&& other) noexcept;
    ~Units();

   private:
    friend class DescriptorBudget;
    Units(DescriptorBudget* budget, std::size_t count) : budget_(budget), count_(count) {}
    void give_back() noexcept;

    DescriptorBudget* budget_ = nullptr;
    std::size_t count_ = 0;
  };

  // The process's budget; never destroyed, so that a handle closed during the process's exit
  // can still give its share back.
  static DescriptorBudget& process();

  // A budget for a process whose descriptor limit `limit` reads.
  explicit DescriptorBudget(std::size_t (*limit)() noexcept);
  DescriptorBudget(const DescriptorBudget&) = delete;
  DescriptorBudget& operator=(const DescriptorBudget&) = delete;

  // Waits until `count` descriptors fit, serving requests in the order they came. While one
  // waits, the idle handles of every pool are closed to make room, and handles given back are
  // closed rather than kept. A request always fits when nothing else holds any: a budget
  // smaller than one handle's share must still let transfers run one at a time. The wait ends
  // because whoever holds descriptors holds them for one transfer at a time, and every
  // transfer ends within its time-out.
  Units take(std::size_t count);

  // The requests waiting: while there are any, a handle given back should be closed, not kept
  // idle.
  std::size_t waiters() const;

  // Closes the idle handles of every pool; false when none was idle.
  bool close_all_idle();

  // Registers a holder of idle handles (a pool's handle cache) by `close_idle`, which closes
  // them and says whether any was idle; `owner` names it for removal. A plain callable rather
  // than a virtual call: the sanitizers' check of a virtual call needs a descriptor of its own,
  // and this one is made when the process has none left.
  void add_idle_handles(const void* owner, std::function<bool()> close_idle);
  void remove_idle_handles(const void* owner);

  // What the budget allows a process with `descriptor_limit` descriptors.
  static std::size_t size_for(std::size_t descriptor_limit) noexcept;

 private:
  void give(std::size_t count) noexcept;

  std::size_t (*limit_)() noexcept;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t in_use_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;

  // Guards the list of pools only; taken before `mutex_`, never while holding it, because
  // closing a pool's handles gives their descriptors back.
  std::mutex holders_mutex_;
  std::vector<std::pair<const void*, std::function<bool()>>> holders_;
};

}  // namespace tarvelin::http
