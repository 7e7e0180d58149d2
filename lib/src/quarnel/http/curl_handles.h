// The http module's own view of libcurl: RAII handles, one-time global set-up, the running of
// one transfer, and the handle pool behind ConnectionPool. Included only by the module's
// sources.
#pragma once

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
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

// A multi handle with the descriptors it took from the process's budget, which return to the
// budget once the handle has closed its own.
class PooledMulti {
 public:
  PooledMulti() = default;
  PooledMulti(MultiHandle handle, DescriptorBudget::Units units)
      : units_(std::move(units)), handle_(std::move(handle)) {}

  CURLM* get() const noexcept { return handle_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(handle_); }
  void reset() noexcept { *this = PooledMulti(); }

 private:
  // Declared first so that it is destroyed last.
  DescriptorBudget::Units units_;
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
// A new multi handle first takes from the process's descriptor budget what it may hold open
// while a transfer runs, and waits for it when the budget is spent.
class HandleCache {
 public:
  // Each multi handle keeps up to `connections_per_handle` connections after its transfers.
  explicit HandleCache(long connections_per_handle);
  ~HandleCache();
  HandleCache(const HandleCache&) = delete;
  HandleCache& operator=(const HandleCache&) = delete;

  // An idle multi handle, or a new one; null when curl cannot make one.
  PooledMulti acquire();
  // Keeps the multi handle for reuse while fewer than `max_idle` wait and no transfer waits
  // for descriptors, else closes it and its connections.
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

  PooledMulti acquire(bool guarded) { return cache(guarded).acquire(); }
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
