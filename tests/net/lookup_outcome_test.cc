// What a request does with its name lookup's outcome, by what the lookup itself reported: a
// lookup that met a shortage of descriptors inside itself alone (the system's resolver short of
// one for the hosts file and the name server's socket, which it says with errno EMFILE, while
// the process has room before and after) waits in line and runs again, and the request succeeds;
// so does one of a name the hosts file lists that the resolver could not answer now (EAI_AGAIN,
// as glibc says where it could not open the hosts file and no name server answers); a name that
// does not exist, with room to spare, is looked up once a try (an A and an AAAA query to the
// name server each), and so is one where no name server answers; a name that resolves is looked
// up once. Through the unguarded client's own lookup and through the guard's, whose answer,
// 127.0.0.1, it then refuses. Each case runs in a process of its own, with a mount namespace
// where the site's name is in /etc/hosts and whose resolv.conf names a name server of the test's
// on 127.0.0.1 port 53, in a network namespace of its own, which counts the queries.
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "quarnel/http/connection_pool.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/http_client.h"
#include "quarnel/http/install_guard_resolver.h"
#include "quarnel/net_guard/guarded_resolver.h"
#include "quarnel/net_guard/host_lookup.h"
#include "support/held_descriptors.h"
#include "support/http_server.h"
#include "support/loopback_name_server.h"
#include "support/own_network_namespace.h"
#include "support/private_names.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;

constexpr rlim_t kLookupLimit = 64;
constexpr const char* kSiteName = "site.test";
constexpr const char* kMissingName = "missing.test";
// The crawl's tries of an outbound link.
constexpr int kTries = 3;

enum class Outcome {
  // The lookup runs out of descriptors inside itself, the first time only.
  kShortInside,
  // The resolver cannot answer now, the first time only, for the name the hosts file lists.
  kShortUnsaid,
  // The name is nowhere: not in the hosts file, and the name server does not know it.
  kNoSuchName,
  // The name is not in the hosts file, and the resolver cannot answer now, each time.
  kNoAnswer,
  // The name is in the hosts file.
  kResolves,
};

bool fails(Outcome outcome) {
  return outcome == Outcome::kNoSuchName || outcome == Outcome::kNoAnswer;
}

struct OutcomeCase {
  const char* name;
  bool guarded;
  Outcome outcome;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

// The lookups made, and the outcome the lookups of the case run into.
std::atomic<std::size_t> lookups_made{0};
std::atomic<Outcome> outcome_met{Outcome::kResolves};

// getaddrinfo itself, in a process with no descriptor free for as long as it runs where the
// outcome says so, what it opens failing; or glibc's answer where no name server answers,
// without asking one.
int system_resolver(const char* name, const char* service, const addrinfo* hints, addrinfo** list) {
  const bool first = lookups_made++ == 0;
  switch (outcome_met.load()) {
    case Outcome::kShortInside:
      if (first) {
        const auto held = testing::hold_descriptors_leaving(0);
        return ::getaddrinfo(name, service, hints, list);
      }
      break;
    case Outcome::kShortUnsaid:
      if (!first) break;
      [[fallthrough]];
    case Outcome::kNoAnswer:
      errno = EAGAIN;
      return EAI_AGAIN;
    case Outcome::kNoSuchName:
    case Outcome::kResolves:
      break;
  }
  return ::getaddrinfo(name, service, hints, list);
}

net_guard::LookupAnswer counted_lookup(const std::string& name) {
  return net_guard::lookup_through(&system_resolver, name);
}

HttpClient client_for(const OutcomeCase& c) {
  HttpClientBuilder builder;
  builder.timeout(10s);
  if (c.guarded) {
    builder = install_guard_resolver(std::move(builder), true,
                                     std::make_shared<net_guard::GuardedResolver>(&counted_lookup));
  } else {
    builder.host_lookup(std::make_shared<net_guard::BoundedLookup>(&counted_lookup));
  }
  auto built = builder.build();
  EXPECT_TRUE(built.ok());
  return std::move(built).value();
}

class LookupOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(LookupOutcomeTest, ARequestFollowsWhatItsLookupReported) {
  const OutcomeCase& c = GetParam();
  if (const auto plan = testing::child_plan()) {
    ASSERT_EQ(testing::use_private_names({kSiteName}, *plan), "");
    ASSERT_EQ(testing::enter_own_network_namespace(), "");
    const testing::LoopbackNameServer names;
    ASSERT_EQ(names.error(), "");
    testing::TestHttpServer site;
    site.route("GET", "/", testing::Response::html("found"));
    const rlimit limit{kLookupLimit, kLookupLimit};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const HttpClient client = client_for(c);
    const std::string name = fails(c.outcome) ? kMissingName : kSiteName;
    const std::string url = "http://" + name + ":" + std::to_string(site.port()) + "/";
    outcome_met = c.outcome;
    const int tries = fails(c.outcome) ? kTries : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
      const auto answer = client.send(Request::get(url));
      if (fails(c.outcome)) {
        ASSERT_FALSE(answer.ok());
        EXPECT_FALSE(answer.error().is_descriptor_shortage()) << answer.error().message();
        if (c.guarded) {
          ASSERT_TRUE(answer.error().guard().has_value()) << answer.error().message();
          EXPECT_EQ(answer.error().guard()->kind(), net_guard::GuardError::Kind::kUnresolvable);
        } else {
          EXPECT_EQ(answer.error().message(), "error sending request for url (" + url +
                                                  "): Could not resolve host: " + kMissingName);
        }
      } else if (c.guarded) {
        // The lookup found the name; the guard refuses where it points.
        ASSERT_FALSE(answer.ok());
        ASSERT_TRUE(answer.error().guard().has_value()) << answer.error().message();
        EXPECT_EQ(answer.error().guard()->kind(), net_guard::GuardError::Kind::kForbiddenAddress);
      } else {
        ASSERT_TRUE(answer.ok()) << answer.error().message();
        EXPECT_EQ(answer->head.status, 200);
      }
    }
    const bool short_once =
        c.outcome == Outcome::kShortInside || c.outcome == Outcome::kShortUnsaid;
    EXPECT_EQ(lookups_made, short_once ? 2u : static_cast<std::size_t>(tries));
    EXPECT_EQ(names.queries(kMissingName, testing::LoopbackNameServer::kTypeA),
              c.outcome == Outcome::kNoSuchName ? 3u : 0u);
    EXPECT_EQ(names.queries(kMissingName, testing::LoopbackNameServer::kTypeAaaa),
              c.outcome == Outcome::kNoSuchName ? 3u : 0u);
    EXPECT_EQ(site.request_count(), c.guarded || fails(c.outcome) ? 0u : 1u);
    EXPECT_EQ(DescriptorBudget::process().shortages(), 0u);
    testing::exit_child();
  }
  testing::TempDir dir;
  EXPECT_EQ(testing::run_in_child(dir.path().string(), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
}

// A crawl makes a client a page over one connection pool: the clients of one pool share what
// their lookups found, so the site's name is looked up once, not once a page.
TEST(LookupSharingTest, TheClientsOfOnePoolLookANameUpOnce) {
  if (const auto plan = testing::child_plan()) {
    ASSERT_EQ(testing::use_private_names({kSiteName}, *plan), "");
    testing::TestHttpServer site;
    site.route("GET", "/", testing::Response::html("found"));
    outcome_met = Outcome::kResolves;
    const auto pool = ConnectionPool::create(4, 60s);
    const auto lookup = std::make_shared<net_guard::BoundedLookup>(&counted_lookup);
    const std::string url =
        "http://" + std::string(kSiteName) + ":" + std::to_string(site.port()) + "/";
    for (int page = 0; page < 3; ++page) {
      HttpClientBuilder builder;
      builder.timeout(10s).connection_pool(pool).host_lookup(lookup);
      auto client = builder.build();
      ASSERT_TRUE(client.ok());
      const auto answer = client->send(Request::get(url));
      ASSERT_TRUE(answer.ok()) << answer.error().message();
    }
    EXPECT_EQ(lookups_made, 1u);
    EXPECT_EQ(site.request_count(), 3u);
    testing::exit_child();
  }
  testing::TempDir dir;
  EXPECT_EQ(testing::run_in_child(dir.path().string(), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, LookupOutcomeTest,
    ::testing::Values(
        OutcomeCase{"TheClientsLookupShortInsideWaitsAndRunsAgain", false, Outcome::kShortInside},
        OutcomeCase{"TheClientsLookupOfAListedNameNotAnsweredWaitsAndRunsAgain", false,
                    Outcome::kShortUnsaid},
        OutcomeCase{"TheClientsLookupOfANameThatIsNowhereRunsOnceATry", false,
                    Outcome::kNoSuchName},
        OutcomeCase{"TheClientsLookupOfANameNotAnsweredRunsOnceATry", false, Outcome::kNoAnswer},
        OutcomeCase{"TheClientsLookupOfANameThatResolvesRunsOnce", false, Outcome::kResolves},
        OutcomeCase{"TheGuardsLookupShortInsideWaitsAndRunsAgain", true, Outcome::kShortInside},
        OutcomeCase{"TheGuardsLookupOfAListedNameNotAnsweredWaitsAndRunsAgain", true,
                    Outcome::kShortUnsaid},
        OutcomeCase{"TheGuardsLookupOfANameThatIsNowhereRunsOnceATry", true, Outcome::kNoSuchName},
        OutcomeCase{"TheGuardsLookupOfANameNotAnsweredRunsOnceATry", true, Outcome::kNoAnswer},
        OutcomeCase{"TheGuardsLookupOfANameThatResolvesRunsOnce", true, Outcome::kResolves}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::http
