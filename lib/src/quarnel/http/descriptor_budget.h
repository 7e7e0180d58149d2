// The open descriptors that the process's curl handles may hold between them, so that a crawl
// whose concurrency asks for more transfers than the descriptor limit can serve runs fewer at
// once instead of failing some of them for want of a socket.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tarvelin::http {

// The descriptor limit belongs to the process, not to a client or a pool, so there is one
// budget per process. Each multi handle is charged what it may hold at most while a transfer
// runs, and gives its charge back when it is closed. The budget is what the limit leaves once
// the descriptors held outside the handles (the crawl database, the log, the host program's
// own) and a small reserve are taken off; the limit is read again at each decision, so that a
// limit raised later counts, and what is held outside is counted again whenever the process
// may be more than half full, and after a socket found no descriptor free.
//
// Requests for a handle wait in one line, and only the first in line is woken to look again.
// A handle given back while the first in line waits for one of the same pool goes on to it
// with its connections. A socket, or a name lookup, that finds no descriptor free waits in a
// line of its own, which comes before the handles': while it waits, no handle is made or kept
// idle. It waits for what the process's transfers give back, and for the host program for a
// short while only: when no handle but its own holds a descriptor, nothing the library holds
// can come free, and what is free cannot hold a transfer.
class DescriptorBudget {
 public:
  using Clock = std::chrono::steady_clock;

  // A count of descriptors that goes back to the budget, through `Return`, when this is
  // destroyed.
  template <void (DescriptorBudget::*Return)(std::size_t) noexcept>
  class Counted {
   public:
    Counted() = default;
    Counted(Counted&& other) noexcept
        : budget_(std::exchange(other.budget_, nullptr)), count_(std::exchange(other.count_, 0)) {}
    Counted& operator=(Counted&& other) noexcept {
      if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        count_ = std::exchange(other.count_, 0);
      }
      return *this;
    }
    ~Counted() { release(); }

    std::size_t count() const noexcept { return count_; }

   private:
    friend class DescriptorBudget;
    Counted(DescriptorBudget* budget, std::size_t count) : budget_(budget), count_(count) {}
    void release() noexcept {
      if (budget_ != nullptr) (budget_->*Return)(count_);
      budget_ = nullptr;
      count_ = 0;
    }

    DescriptorBudget* budget_ = nullptr;
    std::size_t count_ = 0;
  };

 private:
  void give(std::size_t count) noexcept;
  void note_closed(std::size_t count) noexcept;

 public:
  // Descriptors charged to a handle; they return to the budget when this is destroyed, which
  // must come after the handle has closed its own.
  using Units = Counted<&DescriptorBudget::give>;
  // Descriptors that a handle holds open (its wake-up socket pair), counted as the handles'
  // own until this is destroyed, which must come after they are closed.
  using Held = Counted<&DescriptorBudget::note_closed>;

  // A new descriptor, or the error (errno) that kept it from being opened.
  struct Opened {
    int descriptor = -1;
    int error = 0;
  };

  // The process's budget; never destroyed, so that a handle closed during the process's exit
  // can still give its charge back.
  static DescriptorBudget& process();

  // A budget for a process whose descriptor limit `limit` reads and whose open descriptors
  // `open_count` counts.
  DescriptorBudget(std::size_t (*limit)() noexcept,
                   std::optional<std::size_t> (*open_count)() noexcept);
  DescriptorBudget(const DescriptorBudget&) = delete;
  DescriptorBudget& operator=(const DescriptorBudget&) = delete;

  // Waits in line until `count` descriptors fit, and charges them. While the first in line
  // waits, the idle handles of every pool are closed to make room. A request always fits when
  // no handle holds any: a budget smaller than one handle's charge still lets transfers run one
  // at a time. The wait ends because a handle is held for one transfer at a time, and every
  // transfer ends within its time-out.
  //
  // With `slot`, a request for a handle of `pool` may instead get one that a transfer gives
  // back (hand_on), moved into `slot` and charged what its transfer needs of that handle; the
  // units returned are then empty.
  Units take(std::size_t count, const void* pool = nullptr, void* slot = nullptr);

  // Called for a handle of `pool` given back with its charge `units`: when the first in line
  // waits for a handle of that pool, no socket waits for a descriptor, and what `charge` says
  // the first's transfer needs of the handle (given its slot) fits in place of `units`,
  // recharges `units` with it, calls `put` with the slot to move the handle there, and wakes
  // it. False, changing nothing, otherwise.
  bool hand_on(const void* pool, Units& units, const std::function<std::size_t(void*)>& charge,
               const std::function<void(void*)>& put);

  // Recharges `units` to `count` when that is fewer, or when the difference fits now with no
  // one in line; false, changing nothing, otherwise.
  bool recharge(Units& units, std::size_t count);

  // Says that an idle handle has been kept: the first in line, if any, looks again and closes it.
  void kept_idle();

  // Whether no request waits for a handle and no socket for a descriptor: only then may a
  // handle given back be kept idle, or an idle one be taken.
  bool line_is_empty() const;
  // The requests waiting for a handle.
  std::size_t waiters() const;
  // The sockets waiting for a descriptor.
  std::size_t sockets_waiting() const noexcept { return sockets_waiting_.load(); }

  // Opens a socket with `open` (a descriptor, or -1 with errno set) for the connection of a
  // handle charged `own`. When the process has no descriptor free, closes the idle handles of
  // every pool, counts what is held outside the handles again, and, with `wait`, waits in line
  // behind the sockets that met the shortage before it until one comes free, or until
  // `deadline`, or, while no other handle is charged, for kAloneWait. Without `wait`, or past
  // the deadline, gives the shortage back; without `wait` it also does so when others wait
  // already, so that the caller can close its handle's connections and come back.
  Opened open_socket(const std::function<int()>& open, bool wait, Clock::time_point deadline,
                     std::size_t own = 0);
  // Waits as open_socket does until `count` descriptors could be opened at once, as a name
  // lookup opens them for a handle charged `own`; 0 then, else the shortage (errno).
  int await_room(std::size_t count, Clock::time_point deadline, std::size_t own = 0);
  // Closes a socket that open_socket opened; the first socket in line looks again.
  int close_socket(int descriptor) noexcept;

  // Counts `count` descriptors that a handle has opened as the handles' own.
  Held hold(std::size_t count) noexcept;
  // Descriptors the handles hold open now: their sockets and wake-up pairs.
  std::size_t held() const noexcept { return held_.load(); }

  // Closes the idle handles of every pool; false when none was idle.
  bool close_all_idle();

  // Registers a holder of idle handles (a pool's handle cache) by `close_idle`, which closes
  // them and says whether any was idle; `owner` names it for removal. A plain callable rather
  // than a virtual call: the sanitizers' check of a virtual call needs a descriptor of its own,
  // and this one is made when the process has none left.
  void add_idle_handles(const void* owner, std::function<bool()> close_idle);
  void remove_idle_handles(const void* owner);

  // What the budget allows a process with `descriptor_limit` descriptors, `outside` of them held
  // by others than its handles.
  static std::size_t size_for(std::size_t descriptor_limit, std::size_t outside) noexcept;

  // How long the first socket in line waits for the host program to free a descriptor while no
  // other handle is charged: nothing else can free one, and what is free cannot hold the
  // transfer. Waiting on for the time-out would stall the crawl for it. Once one has waited so
  // in vain, the next gives up at once, until a descriptor is seen free again.
  static constexpr std::chrono::milliseconds kAloneWait{2000};

 private:
  // A request for a handle, or a socket, waiting in line on its own thread.
  struct Waiter {
    std::size_t count = 0;
    const void* pool = nullptr;
    void* slot = nullptr;
    std::condition_variable turn;
    // Set when something changed that may let it go on.
    bool signalled = false;
    bool handed = false;
  };

  void note_opened(std::size_t count) noexcept;
  // Makes `attempt` (0, or the errno that stopped it) in the sockets' line, as open_socket
  // describes; returns its last result.
  int attempt_in_line(const std::function<int()>& attempt, bool wait, Clock::time_point deadline,
                      std::size_t own);
  // Wakes the first in line, the sockets' first when any wait. Called with `mutex_` held.
  void signal_first();
  bool fits(std::size_t count, std::size_t limit) const;
  bool needs_recount(std::size_t count, std::size_t limit) const;
  // Counts what is held outside the handles; `lock` is released meanwhile.
  void recount(std::unique_lock<std::mutex>& lock);
  void leave(std::deque<Waiter*>& line, Waiter& waiter);

  std::size_t (*limit_)() noexcept;
  std::optional<std::size_t> (*open_count_)() noexcept;
  mutable std::mutex mutex_;
  std::size_t in_use_ = 0;
  // Descriptors held outside the handles when last counted; counted again when unset.
  std::optional<std::size_t> outside_;
  std::deque<Waiter*> handles_line_;
  std::deque<Waiter*> sockets_line_;
  std::atomic<std::size_t> sockets_waiting_{0};
  // Set when the first in line gave up waiting for the host alone, cleared when a socket or a
  // lookup finds descriptors free.
  std::atomic<bool> stranded_{false};
  std::atomic<std::size_t> held_{0};

  // Guards the list of pools only; taken before `mutex_`, never while holding it, because
  // closing a pool's handles gives their descriptors back.
  std::mutex holders_mutex_;
  std::vector<std::pair<const void*, std::function<bool()>>> holders_;
};

}  // namespace tarvelin::http
