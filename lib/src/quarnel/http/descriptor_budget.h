// The open descriptors that the process's curl handles may hold between them, so that a crawl
// whose concurrency asks for more transfers than the descriptor limit can serve runs fewer at
// once instead of failing some of them for want of a socket.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/descriptor_shortage.h"
#include "quarnel/http/thread_shortage.h"

namespace tarvelin::http {

// The descriptor limit belongs to the process, not to a client or a pool, so there is one
// budget per process. Each multi handle is charged what it may hold at most while a transfer
// runs, and gives its charge back when it is closed. The budget is what the limit leaves once
// the descriptors held outside the handles (the crawl database, the log, the host program's
// own) and a small reserve are taken off; the limit is read again at each decision, so that a
// limit raised later counts, and what is held outside is counted again whenever the process
// may be more than half full, and after a socket found no descriptor free.
//
// Requests for a handle wait in one line, and only the first in line is woken to look again. A
// handle given back while the first in line waits for one of the same pool goes on to it with its
// connections. What finds no descriptor free (a socket, a name lookup, anything a transfer opens)
// waits for room in a line of its own, which comes before the handles': while it waits, no handle
// is made or kept idle. It waits for what the process's transfers give back and for what the host
// program closes, as long as something of the process finds room: the waits of one shortage run on
// one clock, which runs only while nothing finds room. The first wait of a run starts it with the
// longest its caller allows; a wait that finds room, or a request that completes, ends the run, and
// the waits still waiting, or the next to begin, start a clock of their own. So a stream of short
// shortages ends no wait, and a lasting one ends them all the longest wait after its first. A wait
// that ends in vain is a shortage that outlasted it, which the budget counts: it ends every other
// wait for descriptors at once, and the waits after it give up at once until there is room for
// what it waited for (a socket opened meanwhile does not make room for a name lookup). The first
// wait of a shortage is said in the log, with the longest it may last, so that a wait never looks
// like a hang: a wait for a descriptor, or a wait for a handle that begins while the process has
// none free and what it holds outside the handles has taken room they were given (rather than its
// turn behind the process's own transfers). The shortage ends when a descriptor is seen free with
// nothing left waiting in it; one that begins again before the wait said for it has passed is the
// same shortage, unless a crawl has begun since: each crawl says its own first wait.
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

  // A budget for a process whose descriptor limit `limit` reads, whose open descriptors
  // `open_count` counts, and whose room for more `room` tries (0, or the errno that kept one from
  // being opened).
  DescriptorBudget(std::size_t (*limit)() noexcept,
                   std::optional<std::size_t> (*open_count)() noexcept,
                   int (*room)(std::size_t) noexcept = &base::room_for_descriptors);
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
  //
  // A wait that begins while the process has no descriptor free, and what is held outside the
  // handles leaves less room than they are charged or than `count`, is a wait of the shortage:
  // the first of it is said, with `longest`, the longest its caller waits for descriptors.
  //
  // A `served` request has just waited its turn for room in the line of what is short of
  // descriptors (await_room): it goes first, and does not wait for that line to empty, so that
  // what it waited for is not gone again by the time its transfer opens it.
  Units take(std::size_t count, const void* pool = nullptr, void* slot = nullptr,
             std::chrono::milliseconds longest = kLongestWait, bool served = false);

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
  // What waits for descriptors: sockets and lookups.
  std::size_t sockets_waiting() const noexcept { return sockets_waiting_.load(); }

  // Opens a socket with `open` (a descriptor, or -1 with errno set) for a connection. When the
  // process has no descriptor free, closes the idle handles of every pool, counts what is held
  // outside the handles again and tries once more, then gives the shortage back rather than
  // wait, so that the caller can close its own handle's connections or wait for room with
  // await_room, and come back. It gives up at once while others wait for room, so as not to pass
  // them, unless `served`: its caller has just waited its turn.
  Opened open_socket(const std::function<int()>& open, bool served = false);
  // Called after an attempt that failed for want of `count` descriptors: pauses for kRetryPause,
  // then waits in line behind what met the shortage before it until `count` descriptors could be
  // opened at once; 0 then, else the shortage (errno). However soon room comes, what is tried
  // again after it is tried at most a few times a second. The wait ends in vain when the
  // shortage's clock runs out: `longest` after its run began, unless a run is on already (see
  // the class). A wait that ends so, or finds no room while the last one ended in vain and no
  // room for what that one waited for has been seen since, gives up and counts as a shortage that
  // outlasted its wait.
  int await_room(std::size_t count, std::chrono::milliseconds longest);
  // The same, with `attempt` (0, or the errno that stopped it) telling whether there is room.
  int await_room(const std::function<int()>& attempt, std::chrono::milliseconds longest);
  // What was short of `count` descriptors, for `shortage` (EMFILE or ENFILE), gives up without
  // waiting: it has tried again as often as it may. Counts as a shortage that outlasted its wait;
  // returns it.
  int give_up(std::size_t count, int shortage);
  // A request has completed: the process has found room, which ends the run of waits.
  void request_completed();
  // A crawl begins: a wait that ended in vain before it, while nothing waits now, no longer ends
  // the waits that come at once, and the first wait after it is said, whatever was said before.
  // A passing shortage in a crawl after one that stopped for want of descriptors is waited out,
  // and said, as in any other.
  void begin_afresh();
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

  // The shortages that outlasted their wait since the process started: what was short of a
  // descriptor then has failed for want of it.
  std::uint64_t shortages() const noexcept { return shortages_.load(); }
  // The error (EMFILE or ENFILE) of the last shortage that outlasted its wait; 0 before any.
  int last_shortage() const noexcept { return last_shortage_.load(); }

  // The longest a request waits in all for descriptors the process is short of, unless its
  // caller says otherwise: as long as a page's request may take.
  static constexpr std::chrono::milliseconds kLongestWait{30000};
  // The least that a wait for room after a failure lasts.
  static constexpr std::chrono::milliseconds kRetryPause{250};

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
    // A request for a handle whose wait is one of a shortage.
    bool in_shortage = false;
    // A request for a handle that has just waited its turn for room (take's `served`).
    bool served = false;
  };

  void note_opened(std::size_t count) noexcept;
  // Makes `attempt` (0, or the errno that stopped it) in the line of what is short of
  // descriptors, as open_socket (without `wait`) and await_room (with it) describe; returns its
  // last result. `count` is what the attempt opens at once; `longest` what a wait may last.
  int attempt_in_line(const std::function<int()>& attempt, bool wait,
                      std::chrono::milliseconds longest, bool served, std::size_t count);
  // Records a wait for room for `count` descriptors that ended in vain with `error`, and ends
  // the other waits for descriptors. Called with `mutex_` held.
  void give_up_waiting(int error, std::size_t count);
  // Whether the shortage's clock has run out at `now`. Called with `mutex_` held.
  bool run_over(Clock::time_point now) const;
  // A wait that may last `longest` begins: the first of a run starts the shortage's clock, and
  // the first of a shortage is said in the log. Called with `lock` held, which is released while
  // the line is written.
  void begin_wait(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds longest);
  // After an attempt that found room for `count` descriptors: the run of waits ends, and with
  // nothing left waiting, the shortage is over. Called with `mutex_` held.
  void note_room(std::size_t count);
  // Something found room: the run of waits ends, and what still waits starts a clock of its own.
  // Called with `mutex_` held.
  void note_progress();
  // With nothing left waiting in the shortage, it is over. Called with `mutex_` held.
  void note_waits_over();
  // After a wait in the shortage has ended: with none left, the next begins a clock of its own.
  // Called with `mutex_` held.
  void note_left();
  // Whether the process has no descriptor free, by the last count and by a try, and what it holds
  // outside the handles leaves less room than they are charged or than `count`: its transfers
  // cannot make room for a request by themselves. Called with `mutex_` held.
  bool short_outside(std::size_t count, std::size_t limit) const;
  // A request for a handle no longer waits: one that waited in the shortage leaves it. Called
  // with `mutex_` held.
  void stop_waiting(Waiter& waiter);
  // Wakes the first in line, the sockets' first when any wait. Called with `mutex_` held.
  void signal_first();
  bool fits(std::size_t count, std::size_t limit) const;
  bool needs_recount(std::size_t count, std::size_t limit) const;
  // Counts what is held outside the handles; `lock` is released meanwhile.
  void recount(std::unique_lock<std::mutex>& lock);
  void leave(std::deque<Waiter*>& line, Waiter& waiter);

  std::size_t (*limit_)() noexcept;
  std::optional<std::size_t> (*open_count_)() noexcept;
  int (*room_)(std::size_t) noexcept;
  mutable std::mutex mutex_;
  std::size_t in_use_ = 0;
  // Descriptors held outside the handles when last counted; counted again when unset.
  std::optional<std::size_t> outside_;
  std::deque<Waiter*> handles_line_;
  std::deque<Waiter*> sockets_line_;
  std::atomic<std::size_t> sockets_waiting_{0};
  // What a wait that ended in vain waited for room for, 0 when none did: cleared when room for
  // as many is seen, or by begin_afresh.
  std::size_t stranded_for_ = 0;
  // Set when the first wait of a shortage is said, cleared when it is over (note_waits_over) or
  // a crawl begins.
  bool wait_said_ = false;
  // When every wait of the shortage ends: the longest wait of the run after it began, the run
  // having begun with its first wait or the last time something found room while waits went on;
  // none while nothing waits.
  std::optional<Clock::time_point> shortage_ends_;
  std::chrono::milliseconds run_longest_{0};
  // When the last shortage said ended, and the longest wait said for it: one that begins before
  // that wait has passed is the same shortage for the log.
  std::optional<Clock::time_point> said_ended_;
  Clock::duration said_longest_{0};
  // The requests for a handle whose wait began in a shortage.
  std::size_t handles_in_shortage_ = 0;
  std::atomic<std::uint64_t> shortages_{0};
  std::atomic<int> last_shortage_{0};
  std::atomic<std::size_t> held_{0};

  // Guards the list of pools only; taken before `mutex_`, never while holding it, because
  // closing a pool's handles gives their descriptors back.
  std::mutex holders_mutex_;
  std::vector<std::pair<const void*, std::function<bool()>>> holders_;
};

// Whether a shortage of descriptors, or of threads (ThreadShortage), has outlasted its wait in the
// process since the watch was made: whatever was then short of one has failed for want of it.
class ShortageWatch {
 public:
  ShortageWatch() noexcept
      : descriptors_(DescriptorBudget::process().shortages()),
        threads_(ThreadShortage::process().shortages()) {}
  bool seen() const noexcept { return descriptors_seen() || threads_seen(); }
  bool descriptors_seen() const noexcept {
    return DescriptorBudget::process().shortages() != descriptors_;
  }
  bool threads_seen() const noexcept { return ThreadShortage::process().shortages() != threads_; }

 private:
  std::uint64_t descriptors_;
  std::uint64_t threads_;
};

}  // namespace tarvelin::http
