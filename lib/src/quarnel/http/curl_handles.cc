#include "quarnel/http/curl_handles.h"

#include <optional>
#include <stdexcept>

#include "base/descriptor_shortage.h"
#include "base/env.h"
#include "base/open_descriptors.h"
#include "quarnel/http/resolved_names.h"

namespace tarvelin::http {
namespace {

// A failure of the multi handle rather than of the transfer, in the code curl_easy_perform
// gives it.
CURLcode as_transfer_code(CURLMcode code) {
  return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
}

}  // namespace

void ensure_curl_initialized() {
  static const CURLcode status = [] {
    const auto environment = base::lock_environment();
    return curl_global_init(CURL_GLOBAL_DEFAULT);
  }();
  if (status != CURLE_OK) throw std::runtime_error(curl_easy_strerror(status));
}

CURLcode run_transfer(CURLM* multi, CURL* easy) {
  const CURLMcode added = curl_multi_add_handle(multi, easy);
  if (added != CURLM_OK) return as_transfer_code(added);
  std::optional<CURLcode> result;
  CURLMcode status = CURLM_OK;
  while (!result && status == CURLM_OK) {
    // A second at most between two runs: curl calls the progress callback from them.
    status = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    int running = 0;
    if (status == CURLM_OK) status = curl_multi_perform(multi, &running);
    if (status != CURLM_OK || running > 0) continue;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
      }
    }
  }
  curl_multi_remove_handle(multi, easy);
  return result ? *result : as_transfer_code(status);
}

HandleCache::HandleCache(long connections_per_handle)
    : connections_per_handle_(connections_per_handle) {
  ensure_curl_initialized();
  share_ = curl_share_init();
  if (share_ == nullptr) throw std::runtime_error("curl_share_init failed");
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &HandleCache::lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &HandleCache::unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  // Connections stay with their multi handle: curl does not support sharing its connection
  // cache between threads.
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  DescriptorBudget::process().add_idle_handles(this, [this] { return close_idle(); });
}

HandleCache::~HandleCache() {
  DescriptorBudget::process().remove_idle_handles(this);
  idle_.clear();  // connections close before the share object their transfers used
  curl_share_cleanup(share_);
}

namespace {

// Where a request waiting for a handle of the cache takes one handed on.
struct Handoff {
  PooledMulti handle;
  const ConnectionTarget& target;
};

std::size_t charge_for(const PooledMulti& multi, const ConnectionTarget& target) {
  return descriptors_per_handle(multi.kept(), multi.last_origin(), target);
}

// A new multi handle that leaves room for what a transfer to `target` opens at once. curl opens
// a handle's wake-up socket pair as it makes it, and makes it without one where the pair cannot
// be opened: the handle then waits on its transfers' sockets and timers alone, which is all it
// is used for here. Where the pair takes what the transfer needs (two descriptors free for a
// transfer that opens one, say), the transfer would wait for what its own handle holds: the
// handle is made again while those are held, without the pair, so that whether a transfer can
// run follows the descriptors free.
MultiHandle new_multi(const ConnectionTarget& target) {
  MultiHandle multi(curl_multi_init());
  const std::size_t opened = descriptors_per_handle(0, target) - kWakeUpDescriptors;
  if (!multi || !base::is_descriptor_shortage(base::room_for_descriptors(opened))) return multi;
  multi.reset();
  const base::DescriptorHold transfers_own(opened);
  return MultiHandle(curl_multi_init());
}

}  // namespace

PooledMulti HandleCache::acquire(const ConnectionTarget& target, bool fresh,
                                 std::chrono::milliseconds longest, bool served) {
  DescriptorBudget& budget = DescriptorBudget::process();
  // An idle handle is taken only when no one waits, so that none passes those in line.
  if (!fresh && budget.line_is_empty()) {
    PooledMulti idle;
    {
      std::lock_guard lock(idle_mutex_);
      if (!idle_.empty()) {
        idle = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    // One that needs more than the budget has room for closes, and the request waits in line.
    if (idle && recharge(idle, target)) return idle;
  }
  Handoff handed{{}, target};
  DescriptorBudget::Units units = budget.take(descriptors_per_handle(0, target), this,
                                              fresh ? nullptr : &handed, longest, served);
  if (handed.handle) return std::move(handed.handle);
  MultiHandle multi = new_multi(target);
  if (!multi) return {};
  // Counted whether or not curl could open the pair: the most the handle holds of its own.
  DescriptorBudget::Held wake_up = budget.hold(kWakeUpDescriptors);
  curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, connections_per_handle_);
  return PooledMulti(std::move(multi), std::move(wake_up), std::move(units));
}

bool HandleCache::recharge(PooledMulti& multi, const ConnectionTarget& target) {
  return DescriptorBudget::process().recharge(multi.units(), charge_for(multi, target));
}

void HandleCache::release(PooledMulti multi, std::size_t max_idle) {
  DescriptorBudget& budget = DescriptorBudget::process();
  const auto charge = [&multi](void* slot) {
    return charge_for(multi, static_cast<Handoff*>(slot)->target);
  };
  const auto put = [&multi](void* slot) { static_cast<Handoff*>(slot)->handle = std::move(multi); };
  if (budget.hand_on(this, multi.units(), charge, put)) return;
  // Closing it gives its descriptors to those waiting.
  if (!budget.line_is_empty()) return;
  // Idle, it holds its wake-up pair and the connections it keeps.
  budget.recharge(multi.units(), kWakeUpDescriptors + multi.kept());
  {
    std::lock_guard lock(idle_mutex_);
    if (idle_.size() >= max_idle) return;  // closing its connections needs no lock
    idle_.push_back(std::move(multi));
  }
  // Someone may have come to the line meanwhile: the first in line closes idle handles.
  budget.kept_idle();
}

bool HandleCache::close_idle() {
  std::vector<PooledMulti> closing;
  {
    std::lock_guard lock(idle_mutex_);
    closing.swap(idle_);
  }
  return !closing.empty();  // closing them needs no lock
}

EasyHandle HandleCache::new_transfer() {
  EasyHandle easy(curl_easy_init());
  if (easy) curl_easy_setopt(easy.get(), CURLOPT_SHARE, share_);
  return easy;
}

void HandleCache::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<HandleCache*>(self)->share_locks_[data].lock();
}

void HandleCache::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<HandleCache*>(self)->share_locks_[data].unlock();
}

ConnectionPool::ConnectionPool(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)), resolved_(std::make_shared<ResolvedNames>()) {}

ConnectionPool::~ConnectionPool() = default;

std::shared_ptr<ConnectionPool> ConnectionPool::create(std::size_t max_idle,
                                                       std::chrono::seconds idle_timeout) {
  const PoolSizing sizing = size_pool(max_idle, base::free_descriptor_count());
  return std::shared_ptr<ConnectionPool>(
      new ConnectionPool(std::make_unique<Impl>(sizing, idle_timeout)));
}

}  // namespace tarvelin::http
