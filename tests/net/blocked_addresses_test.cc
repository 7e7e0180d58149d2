/*
 * Checks which IP addresses the guard refuses and how an address is written back as text. Each
 * table row is parsed and passed to is_blocked, and the answer is compared with the row's flag;
 * one parameterised test serves both the IPv4 and the IPv6 table. The rows sit on both sides of
 * range boundaries, so a prefix length off by one bit shows up as a failing neighbour. A separate
 * test covers parsing followed by to_string.
 */
#include "quarnel/net_guard/blocked_addresses.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelin::net_guard {
namespace {

struct AddressCase {
  std::string text;
  bool blocked;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's own namespace.
// Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.text; }

class BlockedAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(BlockedAddressTest, FollowsTheRangeTables) {
  const auto ip = IpAddress::parse(GetParam().text);
  // Stops the case when the text does not parse, because the next line dereferences the optional.
  ASSERT_TRUE(ip.has_value()) << GetParam().text;
  EXPECT_EQ(is_blocked(*ip), GetParam().blocked) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Ipv4, BlockedAddressTest,
                         ::testing::Values(
                             // Each blocked range at its edges, and its allowed neighbours.
                             AddressCase{"0.0.0.0", true}, AddressCase{"0.255.255.255", true},
                             AddressCase{"1.0.0.0", false}, AddressCase{"9.255.255.255", false},
                             AddressCase{"10.0.0.0", true}, AddressCase{"10.255.255.255", true},
                             AddressCase{"11.0.0.0", false}, AddressCase{"126.255.255.255", false},
                             AddressCase{"127.0.0.1", true}, AddressCase{"127.255.255.255", true},
                             AddressCase{"128.0.0.0", false}, AddressCase{"100.63.255.255", false},
                             AddressCase{"100.64.0.0", true}, AddressCase{"100.127.255.255", true},
                             AddressCase{"100.128.0.0", false},
                             AddressCase{"169.253.255.255", false},
                             AddressCase{"169.254.169.254", true},
                             AddressCase{"169.255.0.0", false}, AddressCase{"172.15.0.1", false},
                             AddressCase{"172.16.0.1", true}, AddressCase{"172.31.255.255", true},
                             AddressCase{"172.32.0.1", false}, AddressCase{"192.0.0.255", true},
                             AddressCase{"192.0.1.1", false}, AddressCase{"192.0.2.7", true},
                             AddressCase{"192.0.3.1", false}, AddressCase{"192.88.99.1", false},
                             AddressCase{"192.167.255.255", false},
                             AddressCase{"192.168.0.1", true}, AddressCase{"192.169.0.0", false},
                             AddressCase{"198.17.255.255", false}, AddressCase{"198.18.0.0", true},
                             AddressCase{"198.19.255.255", true}, AddressCase{"198.20.0.0", false},
                             AddressCase{"198.51.100.9", true}, AddressCase{"198.51.101.9", false},
                             AddressCase{"203.0.113.200", true}, AddressCase{"203.0.114.1", false},
                             AddressCase{"223.255.255.255", false}, AddressCase{"224.0.0.1", true},
                             AddressCase{"240.0.0.1", true}, AddressCase{"255.255.255.255", true},
                             AddressCase{"8.8.8.8", false}));

INSTANTIATE_TEST_SUITE_P(
    Ipv6, BlockedAddressTest,
    ::testing::Values(
        // ::/96 holds the unspecified and loopback addresses and the old IPv4-compatible form.
        AddressCase{"::", true}, AddressCase{"::1", true}, AddressCase{"::8.8.8.8", true},
        // IPv4-mapped and IPv4-translated forms take the IPv4 rule.
        AddressCase{"::ffff:192.168.1.1", true}, AddressCase{"::ffff:8.8.8.8", false},
        AddressCase{"::ffff:0:10.0.0.1", true}, AddressCase{"::ffff:0:8.8.8.8", false},
        // NAT64, both prefixes, and 6to4.
        AddressCase{"64:ff9b::a00:1", true}, AddressCase{"64:ff9b::808:808", false},
        AddressCase{"64:ff9b:1:a00:1:100::", true}, AddressCase{"64:ff9b:1:808:8:800:a00:1", true},
        AddressCase{"64:ff9b:1:808:8:800:808:808", false}, AddressCase{"2002:a00:1::", true},
        AddressCase{"2002:808:808::", false},
        // The outright ranges at their edges.
        AddressCase{"fc00::1", true}, AddressCase{"fdff:ffff::1", true},
        AddressCase{"fe80::1", true}, AddressCase{"febf::1", true}, AddressCase{"fec0::1", true},
        AddressCase{"fe7f::1", false}, AddressCase{"ff02::1", true},
        AddressCase{"2001:db8::1", true}, AddressCase{"2001:db9::1", false},
        AddressCase{"3fff:fff::1", true}, AddressCase{"3fff:1000::1", false},
        AddressCase{"2001:2::1", true}, AddressCase{"2001:2:1::1", false},
        AddressCase{"100::1", true}, AddressCase{"100:0:0:1::1", false},
        AddressCase{"2001::1", true}, AddressCase{"2001:0:ffff::1", true},
        AddressCase{"2001:10::1", true}, AddressCase{"2001:1f::1", true},
        AddressCase{"2001:2f::1", true}, AddressCase{"2001:30::1", false},
        AddressCase{"2001:4860::8888", false}, AddressCase{"2606:4700::1111", false}));

// The third row has two zero runs of equal length, and the first becomes "::"; its upper-case
// digits come out in lower case. The fourth has a single zero group, which stays "0". An
// IPv4-mapped address keeps its dotted tail.
TEST(IpAddressTest, WritesRfc5952Text) {
  const std::pair<std::string, std::string> cases[] = {
      {"::ffff:192.168.1.1", "::ffff:192.168.1.1"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
      {"10.0.0.1", "10.0.0.1"},
  };
  for (const auto& [input, text] : cases) {
    const auto ip = IpAddress::parse(input);
    ASSERT_TRUE(ip.has_value()) << input;
    EXPECT_EQ(ip->to_string(), text);
  }
}

}  // namespace
}  // namespace tarvelin::net_guard
