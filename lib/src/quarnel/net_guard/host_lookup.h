// Name lookups of the HTTP clients and the certificate check: the system's resolver, which says
// itself when it failed for want of a descriptor, and a lookup bounded in time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/thread_start.h"
#include "quarnel/net_guard/ip_address.h"

struct addrinfo;

namespace tarvelin::net_guard {

// The outcome of one real lookup: the addresses in the order the resolver gave them, or the
// text of the lookup's error.
struct LookupAnswer {
  std::vector<IpAddress> addresses;
  std::string error;
  bool ok = true;
  // EMFILE or ENFILE when the lookup failed for want of a descriptor, as it reported itself:
  // the failure then says nothing of the name.
  int descriptor_shortage = 0;
  // The errno that kept the lookup's thread from starting (EAGAIN where the process may run no
  // more threads): the failure says nothing of the name, and a try once a thread can start may
  // find it. Never a shortage of descriptors.
  int thread_error = 0;
};

// A real lookup of a host name. It blocks its thread and may take long: BoundedLookup bounds
// it. Tests put a scripted lookup here.
using Lookup = std::function<LookupAnswer(const std::string& name)>;

// getaddrinfo's signature: the system's resolver, or a test's stand-in for it.
using AddressInfoLookup = int (*)(const char* name, const char* service, const addrinfo* hints,
                                  addrinfo** list);

// The operating system's resolver (getaddrinfo, no service, stream sockets), without state.
LookupAnswer system_lookup(const std::string& name);
// The same through `lookup` in getaddrinfo's place. Its failure was for want of a descriptor
// when it left errno at EMFILE or ENFILE, whatever code it gave: glibc's resolver, short of one
// for the hosts file or a socket to the name server, says the name is not known, or that it
// failed, with errno EMFILE, and never leaves errno so for a name that does not resolve. errno is
// cleared before the call and read after it on the same thread, so nothing else of the process
// speaks for the lookup. glibc reports the last source it asked, though: a name server that
// could not answer now (EAI_AGAIN) after a hosts file that could not be opened says nothing of
// the file, so such a failure of a name the hosts file lists is a shortage too.
LookupAnswer lookup_through(AddressInfoLookup lookup, const std::string& name);

// Runs each lookup on a thread of its own and waits for it no longer than its caller allows. A
// stuck lookup cannot be interrupted, only abandoned: its thread is joined once it ends, at the
// latest when this goes. Shared read-only by the clients that hold it, from any thread.
class BoundedLookup {
 public:
  // Each lookup's thread is started by `start`.
  explicit BoundedLookup(Lookup inner = system_lookup,
                         base::ThreadStarter start = base::start_thread);
  ~BoundedLookup();
  BoundedLookup(const BoundedLookup&) = delete;
  BoundedLookup& operator=(const BoundedLookup&) = delete;

  // `inner`'s answer for `name`; a failed one when it has not come within `timeout`, or when the
  // lookup's thread could not start, which says why in `thread_error`.
  LookupAnswer resolve(std::string_view name, std::chrono::milliseconds timeout) const;

 private:
  class Abandoned;

  Lookup inner_;
  base::ThreadStarter start_;
  std::unique_ptr<Abandoned> abandoned_;
};

}  // namespace tarvelin::net_guard
