/*
 * Checks the two places where addresses are vetted: the resolver, which turns a host name into a
 * list of addresses or a guard error, and the check of a socket address against its host. Most
 * lookups here are functions with fixed answers, so the outcome depends on the resolver's own
 * rules. One hangs on a gate to test the time-out, and one test asks the real system about
 * localhost.
 */
#include "quarnel/net_guard/guarded_resolver.h"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "quarnel/net_guard/connect_address.h"

namespace tarvelin::net_guard {
namespace {

using namespace std::chrono_literals;

// Only for valid literals: the parse result is dereferenced without a check.
IpAddress ip(const char* text) { return *IpAddress::parse(text); }

Lookup answering(std::vector<IpAddress> addresses) {
  return [addresses](const std::string&) { return LookupAnswer{addresses, {}, true}; };
}

// Gives null when the result is a list of addresses. The pointer points into the result, which
// must therefore outlive it.
const GuardError* refusal(const std::variant<std::vector<IpAddress>, GuardError>& result) {
  return std::get_if<GuardError>(&result);
}

// Callers get the addresses in the order the lookup gave them, whatever their family.
TEST(GuardedResolverTest, YieldsAnAllowedAnswerInOrder) {
  GuardedResolver resolver(answering({ip("2606:4700::1111"), ip("8.8.8.8")}));
  const auto result = resolver.resolve("example.com");
  const auto* addresses = std::get_if<std::vector<IpAddress>>(&result);
  ASSERT_NE(addresses, nullptr);
  EXPECT_EQ(*addresses, (std::vector<IpAddress>{ip("2606:4700::1111"), ip("8.8.8.8")}));
}

TEST(GuardedResolverTest, OneBlockedAddressRefusesTheWholeAnswer) {
  GuardedResolver resolver(answering({ip("8.8.8.8"), ip("10.0.0.7"), ip("::1")}));
  const auto result = resolver.resolve("mixed.example");
  const GuardError* error = refusal(result);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind(), GuardError::Kind::kForbiddenAddress);
  EXPECT_EQ(error->subject(), "mixed.example");
  EXPECT_EQ(error->ip(), ip("10.0.0.7"));
  EXPECT_EQ(error->display_text(),
            "'mixed.example' points at a private or internal address, which the hosted "
            "connector does not crawl");
}

// A reported failure, an answer with nothing set and an exception all end in the same error, so
// resolve must catch what a lookup throws. The lookup's own error text does not appear in the
// message shown.
TEST(GuardedResolverTest, FailedOrEmptyLookupsAreUnresolvable) {
  const Lookup lookups[] = {
      [](const std::string&) {
        return LookupAnswer{{}, "Name or service not known", false};
      },
      [](const std::string&) { return LookupAnswer{}; },
      [](const std::string&) -> LookupAnswer { throw std::runtime_error("resolver broke"); },
  };
  for (const Lookup& lookup : lookups) {
    GuardedResolver resolver(lookup);
    const auto result = resolver.resolve("nowhere.example");
    const GuardError* error = refusal(result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->display_text(), "'nowhere.example' could not be resolved");
  }
}

// A lookup that hangs until the test lets it go.
class Gate {
 public:
  // Waiting on the flag, not just on the signal, lets a lookup that starts after the gate has
  // opened go straight through, and keeps a spurious wake-up from ending the wait.
  LookupAnswer wait_then_answer() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
    return {{IpAddress::parse("8.8.8.8").value()}, {}, true};
  }
  // The flag changes under the mutex, so a waiter cannot check it, miss the signal and then sleep
  // for good.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// The lookup runs on after resolve has given up, so it shares ownership of the gate. The gate must
// open before the resolver's scope ends, or the join there would never return.
TEST(GuardedResolverTest, ALookupSlowerThanTheTimeOutIsUnresolvable) {
  auto gate = std::make_shared<Gate>();
  {
    GuardedResolver resolver([gate](const std::string&) { return gate->wait_then_answer(); }, 50ms);
    const auto result = resolver.resolve("slow.example");
    const GuardError* error = refusal(result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), GuardError::Kind::kUnresolvable);
    EXPECT_EQ(error->subject(), "slow.example");
    // The lookup is still hanging: the answer did not wait for it.
    gate->open();
  }  // the resolver joins the abandoned lookup
}

// Shows first that the system does find localhost, so that the refusal after it is for a forbidden
// address and not for a failed lookup.
TEST(GuardedResolverTest, SystemLookupFindsLocalhost) {
  const LookupAnswer answer = system_lookup("localhost");
  ASSERT_TRUE(answer.ok) << answer.error;
  ASSERT_FALSE(answer.addresses.empty());
  GuardedResolver resolver;
  const auto result = resolver.resolve("localhost");
  ASSERT_NE(refusal(result), nullptr);
  EXPECT_EQ(refusal(result)->kind(), GuardError::Kind::kForbiddenAddress);
}

TEST(ConnectAddressTest, VetsTheSocketAddress) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_addr.s_addr = htonl(0x7f000001);
  // Host and address differ on purpose: the verdict and the reported address come from the socket
  // address, while the subject is the host text without its brackets.
  const GuardCheck loopback =
      check_connect_address("[::1]", reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
  ASSERT_TRUE(loopback.has_value());
  EXPECT_EQ(loopback->subject(), "::1");
  EXPECT_EQ(loopback->ip(), ip("127.0.0.1"));

  // No value means that the connection may go ahead.
  v4.sin_addr.s_addr = htonl(0x08080808);
  EXPECT_FALSE(
      check_connect_address("dns.example", reinterpret_cast<const sockaddr*>(&v4), sizeof v4)
          .has_value());

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  const unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 0, 1};
  std::memcpy(&v6.sin6_addr, mapped, sizeof mapped);
  // An IPv4 address mapped into IPv6 is judged by the IPv4 address inside it, so the IPv6 form is
  // no way round the private ranges.
  const GuardCheck private_v6 =
      check_connect_address("site.example", reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
  ASSERT_TRUE(private_v6.has_value());
  EXPECT_EQ(private_v6->kind(), GuardError::Kind::kForbiddenAddress);

  // A family that is neither IPv4 nor IPv6 cannot be judged, and is refused instead of let
  // through.
  sockaddr unix_like{};
  unix_like.sa_family = AF_UNIX;
  const GuardCheck other = check_connect_address("site.example", &unix_like, sizeof unix_like);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->kind(), GuardError::Kind::kUnresolvable);
}

}  // namespace
}  // namespace tarvelin::net_guard
