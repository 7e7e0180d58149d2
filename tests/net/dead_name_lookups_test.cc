// A host name that does not resolve is looked up once a request where the process has
// descriptors to spare: its failure is the name's own, and trying it again at once would only
// ask the name server the same question twice. The crawl checks an outbound link with up to
// three requests: three lookups of a dead name, an A and an AAAA query each. Counted by a name
// server of the test's own, in a network namespace (where it alone answers on 127.0.0.1 port 53)
// and a mount namespace (whose resolv.conf names it) of a process of the test's own; through
// the unguarded client's own lookup (guard off) and through the guard's (guard on).
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <sstream>
#include <string>

#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/http_client.h"
#include "quarnel/http/install_guard_resolver.h"
#include "support/loopback_name_server.h"
#include "support/own_network_namespace.h"
#include "support/private_names.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDeadName = "gone.test";
// The crawl's tries of an outbound link.
constexpr int kLinkTries = 3;

struct DeadNameCase {
  const char* name;
  bool guarded;
};

void PrintTo(const DeadNameCase& c, std::ostream* out) { *out << c.name; }

class DeadNameLookupsTest : public ::testing::TestWithParam<DeadNameCase> {};

TEST_P(DeadNameLookupsTest, ADeadNameIsLookedUpOnceARequest) {
  const DeadNameCase& c = GetParam();
  if (const auto plan = testing::child_plan()) {
    ASSERT_EQ(testing::use_private_names({}, *plan), "");
    ASSERT_EQ(testing::enter_own_network_namespace(), "");
    const testing::LoopbackNameServer names;
    ASSERT_EQ(names.error(), "");
    auto built = install_guard_resolver(HttpClientBuilder().timeout(10s), c.guarded).build();
    ASSERT_TRUE(built.ok());
    const HttpClient client = std::move(built).value();
    const std::string url = "http://" + std::string(kDeadName) + ":8080/";
    for (int attempt = 0; attempt < kLinkTries; ++attempt) {
      const auto answer = client.send(Request::head(url));
      ASSERT_FALSE(answer.ok());
      EXPECT_FALSE(answer.error().is_descriptor_shortage()) << answer.error().message();
    }
    EXPECT_EQ(names.queries(kDeadName, testing::LoopbackNameServer::kTypeA), 3u);
    EXPECT_EQ(names.queries(kDeadName, testing::LoopbackNameServer::kTypeAaaa), 3u);
    EXPECT_EQ(names.queries(kDeadName), 6u);
    EXPECT_EQ(DescriptorBudget::process().shortages(), 0u);
    testing::exit_child();
  }
  testing::TempDir dir;
  EXPECT_EQ(testing::run_in_child(dir.path().string(), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
}

INSTANTIATE_TEST_SUITE_P(Resolvers, DeadNameLookupsTest,
                         ::testing::Values(DeadNameCase{"TheClientsLookup", false},
                                           DeadNameCase{"TheGuardsResolver", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::http
