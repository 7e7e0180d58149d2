#include "quarnel/net_guard/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "base/ascii_case.h"
#include "base/descriptor_shortage.h"
#include "quarnel/log/log_facade.h"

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

LookupAnswer failed(std::string error, int descriptor_shortage = 0) {
  LookupAnswer answer{{}, std::move(error), false};
  answer.descriptor_shortage = descriptor_shortage;
  return answer;
}

constexpr const char* kHostsFile = "/etc/hosts";

// Whether the hosts file lists `name` for an address, as glibc reads it: a line is an address
// and its names, blank-separated, up to a '#'. An error (errno) when it cannot be opened.
struct HostsEntry {
  bool listed = false;
  int error = 0;
};

HostsEntry hosts_file_entry(std::string_view name) {
  std::FILE* file = std::fopen(kHostsFile, "re");
  if (file == nullptr) return {false, errno};
  HostsEntry entry;
  char* line = nullptr;
  std::size_t capacity = 0;
  while (!entry.listed && ::getline(&line, &capacity, file) >= 0) {
    std::string_view rest(line);
    rest = rest.substr(0, rest.find('#'));
    bool address = true;
    bool known_address = false;
    while (!entry.listed) {
      const auto start = rest.find_first_not_of(" \t\r\n");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      const std::string_view word = rest.substr(0, rest.find_first_of(" \t\r\n"));
      rest.remove_prefix(word.size());
      if (address) {
        known_address = IpAddress::parse(word).has_value();
        address = false;
      } else {
        entry.listed = known_address && base::equals_ascii_ci(word, name);
      }
    }
  }
  std::free(line);
  std::fclose(file);
  return entry;
}

// The shortage behind a lookup of `name` that failed with `status`, leaving `error`: EMFILE or
// ENFILE when it says so. glibc asks the hosts file, then the name server, and reports the last
// one's failure: short of a descriptor for the hosts file, it goes on, and where the name server
// then cannot answer now (EAI_AGAIN, errno EAGAIN, as for a name that does not exist where none
// answers), the shortage goes unsaid. A name the hosts file lists fails so only where the file
// could not be read: that is a shortage too, and so is a hosts file that cannot be opened now
// for want of a descriptor.
int lookup_shortage(std::string_view name, int status, int error) {
  if (base::is_descriptor_shortage(error)) return error;
  if (status != EAI_AGAIN) return 0;
  const HostsEntry hosts = hosts_file_entry(name);
  if (base::is_descriptor_shortage(hosts.error)) return hosts.error;
  return hosts.listed ? EMFILE : 0;
}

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
    return failed(std::string("failed to lookup address information: ") + reason,
                  lookup_shortage(name, status, error));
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

// The threads of lookups that ran past their time-out.
class BoundedLookup::Abandoned {
 public:
  ~Abandoned() {
    for (Entry& lookup : lookups_) lookup.thread.join();
  }

  void add(std::thread thread, std::shared_ptr<PendingLookup> pending) {
    std::lock_guard lock(mutex_);
    lookups_.remove_if([](Entry& lookup) {
      std::unique_lock pending_lock(lookup.pending->mutex);
      if (!lookup.pending->answer) return false;
      pending_lock.unlock();
      lookup.thread.join();
      return true;
    });
    lookups_.push_back({std::move(thread), std::move(pending)});
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<PendingLookup> pending;
  };
  std::mutex mutex_;
  std::list<Entry> lookups_;
};

BoundedLookup::BoundedLookup(Lookup inner, base::ThreadStarter start)
    : inner_(std::move(inner)),
      start_(std::move(start)),
      abandoned_(std::make_unique<Abandoned>()) {}

BoundedLookup::~BoundedLookup() = default;

LookupAnswer BoundedLookup::resolve(std::string_view name_view,
                                    std::chrono::milliseconds timeout) const {
  const std::string name(name_view);
  auto pending = std::make_shared<PendingLookup>();
  base::StartedThread started = start_([pending, inner = inner_, name] {
    LookupAnswer answer;
    try {
      answer = inner(name);
    } catch (const std::exception& error) {
      answer = failed(error.what());
    }
    std::lock_guard lock(pending->mutex);
    pending->answer = std::move(answer);
    pending->done.notify_all();
  });
  if (started.error != 0) {
    const std::string text = base::thread_start_failure_text(started.error);
    log_debug("lookup of '" + name + "' could not start: " + text);
    LookupAnswer answer = failed("failed to lookup address information: " + text);
    answer.thread_error = started.error;
    return answer;
  }
  std::thread thread = std::move(started.thread);

  std::unique_lock lock(pending->mutex);
  const bool answered =
      pending->done.wait_for(lock, timeout, [&] { return pending->answer.has_value(); });
  if (!answered) {
    lock.unlock();
    abandoned_->add(std::move(thread), std::move(pending));
    log_debug("lookup of '" + name + "' timed out after " + duration_text(timeout));
    return failed("timed out after " + duration_text(timeout));
  }
  LookupAnswer answer = std::move(*pending->answer);
  lock.unlock();
  thread.join();
  if (!answer.ok) log_debug("lookup of '" + name + "' failed: " + answer.error);
  return answer;
}

}  // namespace tarvelin::net_guard
