// The http module's own view of libcurl: RAII handles, one-time global set-up, the running of
// one transfer, and the handle pool behind ConnectionPool. Included only by the module's
// sources.
#pragma once

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quarnel/http/connection_pool.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/pool_sizing.h"

namespace tarvelin::http {

struct EasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct MultiDeleter {
  void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// A multi handle with what it holds open and what it is charged for in the process's budget,
// which returns to the budget once the handle has closed its own.
class PooledMulti {
 public:
  PooledMulti() = default;
  PooledMulti(MultiHandle handle, DescriptorBudget::Held wake_up, DescriptorBudget::Units units)
      : units_(std::move(units)),
        wake_up_(std::move(wake_up)),
        sockets_(std::make_unique<std::atomic<std::size_t>>(0)),
        handle_(std::move(handle)) {}

  PooledMulti(PooledMulti&& other) noexcept = default;
  PooledMulti& operator=(PooledMulti&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::move(other.handle_);
      last_origin_ = std::move(other.last_origin_);
      sockets_ = std::move(other.sockets_);
      wake_up_ = std::move(other.wake_up_);
      units_ = std::move(other.units_);
    }
    return *this;
  }

  CURLM* get() const noexcept { return handle_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(handle_); }
  DescriptorBudget::Units& units() noexcept { return units_; }
  // The sockets the handle's connections hold open, counted as curl opens and closes them
  // through the transfers' callbacks; the count outlives the handle's own closing.
  std::atomic<std::size_t>& sockets() noexcept { return *sockets_; }
  // The connections it keeps between transfers.
  std::size_t kept() const noexcept { return sockets_ ? sockets_->load() : 0; }
  // Where its last transfer went, which it may keep a connection to.
  const std::string& last_origin() const noexcept { return last_origin_; }
  void set_last_origin(std::string origin) { last_origin_ = std::move(origin); }

  // Closes the handle, then gives back what it was charged.
  void reset() noexcept {
    handle_.reset();
    sockets_.reset();
    wake_up_ = DescriptorBudget::Held();
    units_ = DescriptorBudget::Units();
  }

 private:
  // Declared in this order so that the handle closes first when this is destroyed.
  DescriptorBudget::Units units_;
  DescriptorBudget::Held wake_up_;
  std::unique_ptr<std::atomic<std::size_t>> sockets_;
  std::string last_origin_;
  MultiHandle handle_;
};

struct SlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_global_init, once per process, with the environment locked: it and the TLS library
// read environment variables.
void ensure_curl_initialized();

// Runs the transfer `easy` on `multi` to its end, sleeping until its sockets or timers need
// it, as curl_easy_perform would; `easy` is attached to `multi` for this call only.
CURLcode run_transfer(CURLM* multi, CURL* easy);

// One kind's handles: the share object (DNS cache and TLS sessions, each behind its own
// mutex) and the idle multi handles, each holding the connections its transfers left open.
//
// Each transfer gets an easy handle of its own. libcurl 7.88 keeps a pointer to the last
// header field a transfer stored in its easy handle, frees the field when the handle's next
// transfer starts, and unfolds into it when that transfer's first field line is a
// continuation. Connections outlive easy handles in their multi handle.
//
// A handle is charged in the process's descriptor budget what it may hold open while the
// transfer at hand runs (descriptors_per_handle, with the connections it keeps then), and a
// new one waits in the budget's line when the budget is spent. A handle given back goes to the
// first in that line when that one asks for a handle of this cache, with the connections it
// keeps.
class HandleCache {
 public:
  // Each multi handle keeps up to `connections_per_handle` connections after its transfers.
  explicit HandleCache(long connections_per_handle);
  ~HandleCache();
  HandleCache(const HandleCache&) = delete;
  HandleCache& operator=(const HandleCache&) = delete;

  // An idle multi handle, one handed on, or a new one, charged for a transfer to `target`;
  // null when curl cannot make one. A `fresh` one is new: it keeps no connection. `longest` is
  // the longest its caller waits for descriptors, said when it waits in a shortage; a `served`
  // caller has just waited its turn for room, and goes first (DescriptorBudget::take).
  PooledMulti acquire(const ConnectionTarget& target, bool fresh, std::chrono::milliseconds longest,
                      bool served = false);
  // Charges `multi` for a transfer to `target` instead; false, changing nothing, when that
  // needs more than the budget has room for now.
  bool recharge(PooledMulti& multi, const ConnectionTarget& target);
  // Hands the multi handle on to the first in the budget's line when it waits for one of this
  // cache; else keeps it for reuse while no one waits and fewer than `max_idle` are idle; else
  // closes it and its connections.
  void release(PooledMulti multi, std::size_t max_idle);
  // Closes every idle multi handle with its connections; false when none was idle.
  bool close_idle();
  // A new easy handle attached to the share object; null when curl cannot make one.
  EasyHandle new_transfer();

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  long connections_per_handle_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks_;
  std::mutex idle_mutex_;
  std::vector<PooledMulti> idle_;
};

class ConnectionPool::Impl {
 public:
  Impl(PoolSizing sizing, std::chrono::seconds idle_timeout)
      : max_idle_(sizing.max_idle),
        idle_timeout_(idle_timeout),
        unguarded_(sizing.connections_per_handle),
        guarded_(sizing.connections_per_handle) {}

  PooledMulti acquire(bool guarded, const ConnectionTarget& target, bool fresh,
                      std::chrono::milliseconds longest, bool served = false) {
    return cache(guarded).acquire(target, fresh, longest, served);
  }
  bool recharge(PooledMulti& multi, bool guarded, const ConnectionTarget& target) {
    return cache(guarded).recharge(multi, target);
  }
  void release(PooledMulti multi, bool guarded) {
    cache(guarded).release(std::move(multi), max_idle_);
  }
  EasyHandle new_transfer(bool guarded) { return cache(guarded).new_transfer(); }
  std::chrono::seconds idle_timeout() const noexcept { return idle_timeout_; }

 private:
  HandleCache& cache(bool guarded) noexcept { return guarded ? guarded_ : unguarded_; }

  std::size_t max_idle_;
  std::chrono::seconds idle_timeout_;
  HandleCache unguarded_;
  HandleCache guarded_;
};

}  // namespace tarvelin::http
