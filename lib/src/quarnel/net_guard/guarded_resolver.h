// Name resolution for guarded HTTP clients: a lookup bounded in time whose whole answer is
// refused when any one of its addresses is blocked.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarnel/net_guard/guard_error.h"
#include "quarnel/net_guard/ip_address.h"

struct addrinfo;

namespace tarvelin::net_guard {

// The outcome of one real lookup: the addresses in the order the resolver gave them, or the
// text of the lookup's error.
struct LookupAnswer {
  std::vector<IpAddress> addresses;
  std::string error;
  bool ok = true;
  // EMFILE or ENFILE when the lookup failed for want of a descriptor: the failure then says
  // nothing of the name.
  int descriptor_shortage = 0;
  // The resolver could not answer now (EAI_AGAIN), as it says where it could not open what the
  // lookup needs; a name server that does not answer says the same.
  bool temporary = false;
};

// A real lookup of a host name. It blocks its thread and may take long: GuardedResolver bounds
// it. Tests put a scripted lookup here.
using Lookup = std::function<LookupAnswer(const std::string& name)>;

// getaddrinfo's signature: the system's resolver, or a test's stand-in for it.
using AddressInfoLookup = int (*)(const char* name, const char* service, const addrinfo* hints,
                                  addrinfo** list);

// The operating system's resolver (getaddrinfo, no service, stream sockets), without state.
LookupAnswer system_lookup(const std::string& name);
// The same through `lookup` in getaddrinfo's place. A lookup that failed while the process had
// no descriptor free failed for want of one, whatever code and errno it gave.
LookupAnswer lookup_through(AddressInfoLookup lookup, const std::string& name);

// Shared read-only by every connection attempt of the clients that hold it, from any thread.
class GuardedResolver {
 public:
  static constexpr std::chrono::milliseconds kTimeout{5000};

  explicit GuardedResolver(Lookup inner = system_lookup,
                           std::chrono::milliseconds timeout = kTimeout);
  // Waits for lookups that outlived their time-out, so none of them outlives the resolver.
  ~GuardedResolver();
  GuardedResolver(const GuardedResolver&) = delete;
  GuardedResolver& operator=(const GuardedResolver&) = delete;

  // The name's addresses, or kUnresolvable (the lookup failed, found nothing or took longer
  // than the time-out) or kForbiddenAddress (the first blocked address of the answer). When
  // the lookup itself failed, `failure`, if given, receives its answer (the error, a shortage
  // of descriptors behind it, whether it was temporary), and is left alone otherwise.
  std::variant<std::vector<IpAddress>, GuardError> resolve(std::string_view name,
                                                           LookupAnswer* failure = nullptr) const;

 private:
  class Lookups;

  Lookup inner_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<Lookups> lookups_;
};

}  // namespace tarvelin::net_guard
