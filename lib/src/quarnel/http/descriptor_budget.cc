#include "quarnel/http/descriptor_budget.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include "base/descriptor_limit.h"
#include "base/descriptor_shortage.h"
#include "base/open_descriptors.h"
#include "quarnel/i18n/keyed_log.h"

namespace tarvelin::http {
namespace {

// Kept free beside what is counted, for what the process opens between two counts: an eighth
// of what is free, at most this, so that where only a few are free the transfers get most.
constexpr std::size_t kMostReserved = 8;

// How often the first socket in line tries again while nothing it hears of frees a descriptor:
// descriptors closed outside the handles (by the host program, say) send no signal.
constexpr std::chrono::milliseconds kLookAgain{100};

std::size_t reserve_of(std::size_t free) { return std::min(kMostReserved, free / 8); }

}  // namespace

DescriptorBudget& DescriptorBudget::process() {
  static DescriptorBudget* const budget =
      new DescriptorBudget(&base::descriptor_limit, &base::open_descriptor_count);
  return *budget;
}

DescriptorBudget::DescriptorBudget(std::size_t (*limit)() noexcept,
                                   std::optional<std::size_t> (*open_count)() noexcept,
                                   int (*room)(std::size_t) noexcept)
    : limit_(limit), open_count_(open_count), room_(room) {}

std::size_t DescriptorBudget::size_for(std::size_t descriptor_limit, std::size_t outside) noexcept {
  const std::size_t free = descriptor_limit - std::min(outside, descriptor_limit);
  return free - reserve_of(free);
}

// Nothing fits while what is held outside is not known.
bool DescriptorBudget::fits(std::size_t count, std::size_t limit) const {
  return outside_ && in_use_ + count <= size_for(limit, *outside_);
}

// Counting costs a tenth of a millisecond at a thousand descriptors; it is needed only where
// what is held outside could make the difference.
bool DescriptorBudget::needs_recount(std::size_t count, std::size_t limit) const {
  return !outside_ || in_use_ + count + *outside_ + kMostReserved > limit / 2;
}

void DescriptorBudget::recount(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  // Sockets opened or closed while the list is read may be counted on one side only: the
  // fewer of the handles' counts before and after errs towards more held outside.
  const std::size_t held_before = held_.load();
  const std::optional<std::size_t> open = open_count_();
  const std::size_t held = std::min(held_before, held_.load());
  lock.lock();
  outside_ = open && *open > held ? *open - held : 0;
}

void DescriptorBudget::signal_first() {
  Waiter* first = nullptr;
  if (!sockets_line_.empty()) {
    first = sockets_line_.front();
  } else if (!handles_line_.empty()) {
    first = handles_line_.front();
  }
  if (first == nullptr) return;
  first->signalled = true;
  first->turn.notify_one();
}

void DescriptorBudget::leave(std::deque<Waiter*>& line, Waiter& waiter) {
  const auto place = std::find(line.begin(), line.end(), &waiter);
  if (place != line.end()) line.erase(place);
  signal_first();
}

DescriptorBudget::Units DescriptorBudget::take(std::size_t count, const void* pool, void* slot,
                                               std::chrono::milliseconds longest, bool served) {
  Waiter me;
  me.count = count;
  me.pool = pool;
  me.slot = slot;
  me.served = served;
  std::unique_lock lock(mutex_);
  if (served) {
    handles_line_.push_front(&me);
  } else {
    handles_line_.push_back(&me);
  }
  try {
    // Set once what is held outside has been counted for this look.
    bool counted = false;
    for (;;) {
      if (me.handed) {
        stop_waiting(me);
        return Units();
      }
      if (handles_line_.front() == &me && (sockets_line_.empty() || me.served)) {
        const std::size_t limit = limit_();
        if (in_use_ > 0 && !counted && needs_recount(count, limit)) {
          recount(lock);
          counted = true;
          continue;
        }
        if (in_use_ == 0 || fits(count, limit)) {
          in_use_ += count;
          stop_waiting(me);
          leave(handles_line_, me);
          return Units(this, count);
        }
        lock.unlock();
        const bool closed = close_all_idle();
        lock.lock();
        if (closed) {
          counted = false;
          continue;
        }
      }
      // A wait that begins, or goes on after a look, while what is held outside took the room is
      // one of the shortage. By the last count: counting for each waiter would take descriptors
      // where few are left.
      if (!me.in_shortage && short_outside(count, limit_())) {
        me.in_shortage = true;
        ++handles_in_shortage_;
        begin_wait(lock, longest);
        continue;
      }
      me.turn.wait(lock, [&me] { return me.signalled || me.handed; });
      me.signalled = false;
      counted = false;
    }
  } catch (...) {
    if (!lock.owns_lock()) lock.lock();
    stop_waiting(me);
    leave(handles_line_, me);
    throw;
  }
}

bool DescriptorBudget::hand_on(const void* pool, Units& units,
                               const std::function<std::size_t(void*)>& charge,
                               const std::function<void(void*)>& put) {
  std::unique_lock lock(mutex_);
  for (bool counted = false;; counted = true) {
    if (handles_line_.empty()) return false;
    Waiter& first = *handles_line_.front();
    if (!sockets_line_.empty() && !first.served) return false;
    if (first.pool != pool || first.slot == nullptr) return false;
    const std::size_t count = charge(first.slot);
    if (count > units.count_) {
      const std::size_t limit = limit_();
      if (!counted && needs_recount(count - units.count_, limit)) {
        recount(lock);
        continue;
      }
      if (!fits(count - units.count_, limit)) return false;
    }
    in_use_ = in_use_ - units.count_ + count;
    units.count_ = count;
    put(first.slot);
    first.handed = true;
    handles_line_.pop_front();
    first.turn.notify_one();
    signal_first();  // the next in line has not looked yet
    return true;
  }
}

bool DescriptorBudget::recharge(Units& units, std::size_t count) {
  std::unique_lock lock(mutex_);
  if (count <= units.count_) {
    const bool freed = count < units.count_;
    in_use_ -= units.count_ - count;
    units.count_ = count;
    if (freed) signal_first();
    return true;
  }
  const std::size_t more = count - units.count_;
  for (bool counted = false;; counted = true) {
    if (!handles_line_.empty() || !sockets_line_.empty()) return false;
    const std::size_t limit = limit_();
    if (!counted && needs_recount(more, limit)) {
      recount(lock);
      continue;
    }
    if (!fits(more, limit)) return false;
    in_use_ += more;
    units.count_ = count;
    return true;
  }
}

bool DescriptorBudget::line_is_empty() const {
  std::lock_guard lock(mutex_);
  return handles_line_.empty() && sockets_line_.empty();
}

void DescriptorBudget::kept_idle() {
  std::lock_guard lock(mutex_);
  signal_first();
}

std::size_t DescriptorBudget::waiters() const {
  std::lock_guard lock(mutex_);
  return handles_line_.size();
}

DescriptorBudget::Opened DescriptorBudget::open_socket(const std::function<int()>& open,
                                                       bool served) {
  int descriptor = -1;
  const int error = attempt_in_line(
      [&open, &descriptor] {
        descriptor = open();
        return descriptor >= 0 ? 0 : errno;
      },
      false, std::chrono::milliseconds::zero(), served, 1);
  if (descriptor >= 0) note_opened(1);
  return {descriptor, error};
}

int DescriptorBudget::await_room(std::size_t count, std::chrono::milliseconds longest) {
  const Clock::time_point asked = Clock::now();
  Clock::time_point paused = asked + kRetryPause;
  bool over = false;
  bool stranded = false;
  {
    std::lock_guard lock(mutex_);
    over = run_over(asked);
    stranded = stranded_for_ != 0;
    if (shortage_ends_) paused = std::min(paused, *shortage_ends_);
  }
  // Past the shortage's clock, a wait gives up; while one has ended in vain, so does one that
  // finds no room now, without the pause: nothing is tried again.
  if (over || stranded) {
    const int room = room_(count);
    if (over || base::is_descriptor_shortage(room)) {
      std::lock_guard lock(mutex_);
      give_up_waiting(base::is_descriptor_shortage(room) ? room : EMFILE, count);
      return last_shortage_;
    }
  }
  // Room that comes at once, or seems to, does not tell why the attempt before failed: the
  // pause keeps a failure that room does not explain from being tried again as fast as it fails.
  std::this_thread::sleep_until(paused);
  return attempt_in_line([this, count] { return room_(count); }, true, longest, false, count);
}

int DescriptorBudget::await_room(const std::function<int()>& attempt,
                                 std::chrono::milliseconds longest) {
  return attempt_in_line(attempt, true, longest, false, 1);
}

int DescriptorBudget::give_up(std::size_t count, int shortage) {
  std::lock_guard lock(mutex_);
  give_up_waiting(shortage, count);
  return last_shortage_;
}

void DescriptorBudget::request_completed() {
  std::lock_guard lock(mutex_);
  note_progress();
}

void DescriptorBudget::give_up_waiting(int error, std::size_t count) {
  stranded_for_ = std::max(stranded_for_, count);
  last_shortage_ = error;
  ++shortages_;
  // What else waits for descriptors would wait in vain too: it ends now rather than at its own
  // deadline.
  for (Waiter* waiter : sockets_line_) {
    waiter->signalled = true;
    waiter->turn.notify_one();
  }
}

bool DescriptorBudget::run_over(Clock::time_point now) const {
  return shortage_ends_ && now >= *shortage_ends_;
}

void DescriptorBudget::begin_wait(std::unique_lock<std::mutex>& lock,
                                  std::chrono::milliseconds longest) {
  const Clock::time_point now = Clock::now();
  if (!shortage_ends_) {
    shortage_ends_ = now + longest;
    run_longest_ = longest;
  }
  if (wait_said_) return;
  wait_said_ = true;
  // Pages slip through between the grabs of a host that takes back what the process frees: a
  // shortage that comes back within the wait it was said with goes on for the log.
  if (said_ended_ && now < *said_ended_ + said_longest_) return;
  const auto said =
      std::chrono::ceil<std::chrono::seconds>(std::max(*shortage_ends_ - now, Clock::duration{}));
  said_longest_ = said;
  // The host's callback may take its time; nothing waits on the budget meanwhile.
  lock.unlock();
  log_warn_with("log.descriptor_shortage_wait", {{"seconds", std::to_string(said.count())}});
  lock.lock();
}

void DescriptorBudget::note_room(std::size_t count) {
  if (count >= stranded_for_) stranded_for_ = 0;
  note_progress();
  note_waits_over();
}

void DescriptorBudget::note_progress() {
  if (!shortage_ends_) return;
  if (sockets_line_.empty() && handles_in_shortage_ == 0) {
    shortage_ends_.reset();
    return;
  }
  shortage_ends_ = Clock::now() + run_longest_;
}

void DescriptorBudget::note_waits_over() {
  if (!wait_said_ || !sockets_line_.empty() || handles_in_shortage_ != 0) return;
  wait_said_ = false;
  said_ended_ = Clock::now();
}

void DescriptorBudget::begin_afresh() {
  std::lock_guard lock(mutex_);
  if (sockets_line_.empty() && handles_in_shortage_ == 0) stranded_for_ = 0;
  // What was said of a shortage before the crawl began was said for the crawl before it.
  wait_said_ = false;
  said_ended_.reset();
}

void DescriptorBudget::note_left() {
  if (sockets_line_.empty() && handles_in_shortage_ == 0) shortage_ends_.reset();
}

// A count made while sockets open and close errs by a few, which matters where only a few are
// free: the try tells.
bool DescriptorBudget::short_outside(std::size_t count, std::size_t limit) const {
  if (!outside_ || *outside_ + held_.load() < limit) return false;
  if (size_for(limit, *outside_) >= std::max(in_use_, count)) return false;
  return base::is_descriptor_shortage(room_(1));
}

void DescriptorBudget::stop_waiting(Waiter& waiter) {
  if (waiter.in_shortage) --handles_in_shortage_;
  waiter.in_shortage = false;
  note_left();
}

int DescriptorBudget::attempt_in_line(const std::function<int()>& attempt, bool wait,
                                      std::chrono::milliseconds longest, bool served,
                                      std::size_t count) {
  std::unique_lock lock(mutex_);
  if (sockets_line_.empty() || served) {
    lock.unlock();
    const int error = attempt();
    lock.lock();
    if (!base::is_descriptor_shortage(error)) {
      if (error == 0) note_room(count);
      return error;
    }
  } else if (!wait) {
    return EMFILE;
  }
  // More is held outside the handles than when it was last counted.
  outside_.reset();
  Waiter me;
  sockets_line_.push_back(&me);
  ++sockets_waiting_;
  int error = EMFILE;
  // Set once the wait has begun: its first look found no room.
  bool waiting = false;
  try {
    for (;;) {
      const bool first = sockets_line_.front() == &me;
      if (first) {
        lock.unlock();
        const bool closed = close_all_idle();
        error = attempt();
        lock.lock();
        if (!base::is_descriptor_shortage(error)) break;
        if (closed) continue;
      }
      if (!wait) break;
      if (!waiting && longest > std::chrono::milliseconds::zero() && stranded_for_ == 0) {
        waiting = true;
        begin_wait(lock, longest);
      }
      if (!waiting || run_over(Clock::now()) || stranded_for_ != 0) {
        give_up_waiting(error, count);
        break;
      }
      // Descriptors the host program closes send no signal: the first in line looks again now
      // and then.
      const Clock::time_point until =
          first ? std::min(*shortage_ends_, Clock::now() + kLookAgain) : *shortage_ends_;
      me.turn.wait_until(lock, until, [&me] { return me.signalled; });
      me.signalled = false;
    }
  } catch (...) {
    if (!lock.owns_lock()) lock.lock();
    --sockets_waiting_;
    leave(sockets_line_, me);
    note_left();
    throw;
  }
  --sockets_waiting_;
  leave(sockets_line_, me);
  note_left();
  if (error == 0) note_room(count);
  return error;
}

int DescriptorBudget::close_socket(int descriptor) noexcept {
  const int result = ::close(descriptor);
  note_closed(1);
  return result;
}

DescriptorBudget::Held DescriptorBudget::hold(std::size_t count) noexcept {
  note_opened(count);
  return Held(this, count);
}

void DescriptorBudget::note_opened(std::size_t count) noexcept { held_ += count; }

void DescriptorBudget::note_closed(std::size_t count) noexcept {
  held_ -= count;
  if (sockets_waiting_.load() == 0) return;
  std::lock_guard lock(mutex_);
  if (!sockets_line_.empty()) signal_first();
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
  std::lock_guard lock(mutex_);
  in_use_ -= count;
  signal_first();
}

}  // namespace tarvelin::http
