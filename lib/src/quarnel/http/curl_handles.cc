#include "quarnel/http/curl_handles.h"

#include <stdexcept>

#include "base/env.h"

namespace tarvelin::http {

void ensure_curl_initialized() {
  static const CURLcode status = [] {
    const auto environment = base::lock_environment();
    return curl_global_init(CURL_GLOBAL_DEFAULT);
  }();
  if (status != CURLE_OK) throw std::runtime_error(curl_easy_strerror(status));
}

HandleCache::HandleCache() {
  ensure_curl_initialized();
  share_ = curl_share_init();
  if (share_ == nullptr) throw std::runtime_error("curl_share_init failed");
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &HandleCache::lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &HandleCache::unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  // Connections themselves stay with their handle: curl does not support sharing its
  // connection cache between threads.
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HandleCache::~HandleCache() {
  idle_.clear();  // every handle leaves the share object before it is cleaned up
  curl_share_cleanup(share_);
}

EasyHandle HandleCache::acquire() {
  {
    std::lock_guard lock(idle_mutex_);
    if (!idle_.empty()) {
      EasyHandle handle = std::move(idle_.back());
      idle_.pop_back();
      return handle;
    }
  }
  EasyHandle handle(curl_easy_init());
  if (handle) curl_easy_setopt(handle.get(), CURLOPT_SHARE, share_);
  return handle;
}

void HandleCache::release(EasyHandle handle, std::size_t max_idle) {
  std::lock_guard lock(idle_mutex_);
  if (idle_.size() < max_idle) idle_.push_back(std::move(handle));
}

void HandleCache::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<HandleCache*>(self)->share_locks_[data].lock();
}

void HandleCache::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<HandleCache*>(self)->share_locks_[data].unlock();
}

ConnectionPool::ConnectionPool(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ConnectionPool::~ConnectionPool() = default;

std::shared_ptr<ConnectionPool> ConnectionPool::create(std::size_t max_idle,
                                                       std::chrono::seconds idle_timeout) {
  return std::shared_ptr<ConnectionPool>(
      new ConnectionPool(std::make_unique<Impl>(max_idle, idle_timeout)));
}

}  // namespace tarvelin::http
