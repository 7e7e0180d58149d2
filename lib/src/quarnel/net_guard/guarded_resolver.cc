#include "quarnel/net_guard/guarded_resolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "base/descriptor_shortage.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/net_guard/blocked_addresses.h"

namespace tarvelin::net_guard {
namespace {

constexpr std::string_view kLogTarget = "tarvelin_lib::quarnel::net_guard";

void log_debug(const std::string& message) {
  if (log_enabled(LogLevel::kDebug)) log_record(LogLevel::kDebug, kLogTarget, message);
}

// "5s", or "250ms" for a time-out that is not a whole number of seconds.
std::string duration_text(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + "s";
  return std::to_string(duration.count()) + "ms";
}

// One lookup's result, filled by the thread that runs it.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<LookupAnswer> answer;
};

}  // namespace

LookupAnswer system_lookup(const std::string& name) { return lookup_through(&::getaddrinfo, name); }

LookupAnswer lookup_through(AddressInfoLookup lookup, const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  errno = 0;
  const int status = lookup(name.c_str(), nullptr, &hints, &list);
  if (status != 0) {
    const int error = errno;
    const char* reason = status == EAI_SYSTEM ? std::strerror(error) : gai_strerror(status);
    LookupAnswer failed{{}, std::string("failed to lookup address information: ") + reason, false};
    // The resolver has no error of its own for a shortage: one that cannot open the hosts file
    // or a socket to the name server reports the name as not found, or its failure as
    // temporary, with errno EMFILE or another. The process's room right after the failure tells.
    failed.descriptor_shortage = base::shortage_behind(error, 1);
    failed.temporary = status == EAI_AGAIN;
    return failed;
  }
  LookupAnswer answer;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (auto ip = IpAddress::from_sockaddr(entry->ai_addr, entry->ai_addrlen)) {
      answer.addresses.push_back(*ip);
    }
  }
  freeaddrinfo(list);
  return answer;
}

// The threads of lookups that ran past their time-out. A stuck lookup cannot be interrupted,
// only abandoned; its thread is joined once it ends, at the latest when the resolver goes.
class GuardedResolver::Lookups {
 public:
  ~Lookups() {
    for (Abandoned& lookup : abandoned_) lookup.thread.join();
  }

  void abandon(std::thread thread, std::shared_ptr<PendingLookup> pending) {
    std::lock_guard lock(mutex_);
    abandoned_.remove_if([](Abandoned& lookup) {
      std::unique_lock pending_lock(lookup.pending->mutex);
      if (!lookup.pending->answer) return false;
      pending_lock.unlock();
      lookup.thread.join();
      return true;
    });
    abandoned_.push_back({std::move(thread), std::move(pending)});
  }

 private:
  struct Abandoned {
    std::thread thread;
    std::shared_ptr<PendingLookup> pending;
  };
  std::mutex mutex_;
  std::list<Abandoned> abandoned_;
};

GuardedResolver::GuardedResolver(Lookup inner, std::chrono::milliseconds timeout)
    : inner_(std::move(inner)), timeout_(timeout), lookups_(std::make_unique<Lookups>()) {}

GuardedResolver::~GuardedResolver() = default;

std::variant<std::vector<IpAddress>, GuardError> GuardedResolver::resolve(
    std::string_view name_view, LookupAnswer* failure) const {
  const std::string name(name_view);
  auto pending = std::make_shared<PendingLookup>();
  std::thread thread([pending, inner = inner_, name] {
    LookupAnswer answer;
    try {
      answer = inner(name);
    } catch (const std::exception& error) {
      answer = {{}, error.what(), false};
    }
    std::lock_guard lock(pending->mutex);
    pending->answer = std::move(answer);
    pending->done.notify_all();
  });

  std::unique_lock lock(pending->mutex);
  const bool answered =
      pending->done.wait_for(lock, timeout_, [&] { return pending->answer.has_value(); });
  if (!answered) {
    lock.unlock();
    lookups_->abandon(std::move(thread), std::move(pending));
    log_debug("lookup of '" + name + "' timed out after " + duration_text(timeout_));
    return GuardError::unresolvable(name);
  }
  LookupAnswer answer = std::move(*pending->answer);
  lock.unlock();
  thread.join();

  if (!answer.ok) {
    log_debug("lookup of '" + name + "' failed: " + answer.error);
    if (failure != nullptr) *failure = std::move(answer);
    return GuardError::unresolvable(name);
  }
  if (answer.addresses.empty()) return GuardError::unresolvable(name);
  for (const IpAddress& address : answer.addresses) {
    if (is_blocked(address)) return GuardError::forbidden_address(name, address);
  }
  return std::move(answer.addresses);
}

}  // namespace tarvelin::net_guard
