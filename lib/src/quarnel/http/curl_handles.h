// The http module's own view of libcurl: RAII handles, one-time global set-up and the
// handle pool behind ConnectionPool. Included only by the module's sources.
#pragma once

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "quarnel/http/connection_pool.h"

namespace tarvelin::http {

struct EasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_global_init, once per process, with the environment locked: it and the TLS library
// read environment variables.
void ensure_curl_initialized();

// One kind's handles: the share object (DNS cache and TLS sessions, each behind its own
// mutex) and the idle handles.
class HandleCache {
 public:
  HandleCache();
  ~HandleCache();
  HandleCache(const HandleCache&) = delete;
  HandleCache& operator=(const HandleCache&) = delete;

  // An idle handle, or a new one attached to the share object; null when curl cannot make one.
  EasyHandle acquire();
  // Keeps the handle for reuse while fewer than `max_idle` wait, else closes it.
  void release(EasyHandle handle, std::size_t max_idle);

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks_;
  std::mutex idle_mutex_;
  std::vector<EasyHandle> idle_;
};

class ConnectionPool::Impl {
 public:
  Impl(std::size_t max_idle, std::chrono::seconds idle_timeout)
      : max_idle_(max_idle), idle_timeout_(idle_timeout) {}

  EasyHandle acquire(bool guarded) { return cache(guarded).acquire(); }
  void release(EasyHandle handle, bool guarded) {
    cache(guarded).release(std::move(handle), max_idle_);
  }
  std::chrono::seconds idle_timeout() const noexcept { return idle_timeout_; }

 private:
  HandleCache& cache(bool guarded) noexcept { return guarded ? guarded_ : unguarded_; }

  std::size_t max_idle_;
  std::chrono::seconds idle_timeout_;
  HandleCache unguarded_;
  HandleCache guarded_;
};

}  // namespace tarvelin::http
