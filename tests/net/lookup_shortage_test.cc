// A name lookup that meets a process with no descriptor free waits in line for one, as a socket
// does, and is tried again once one comes free; when none comes free within the longest wait
// its client allows, the request fails with the shortage's own message, never as a name that
// does not resolve, and the process's budget counts the shortage. Through the unguarded client's
// own lookup (guard off) and through the guard's (guard on), with the system's resolver or with a
// stand-in for it that fails as glibc's does under a shortage, errno EMFILE: with "Temporary
// failure in name resolution" or a system error. A lookup that fails while descriptors are free
// is a name that does not resolve. Each case runs in a process of its own, with its own mount
// namespace, where the test's host name resolves to 127.0.0.1 from /etc/hosts, and whose
// descriptors it uses up. Only what the lookup reported tells a shortage: one that fails while
// something else of the process meets a shortage, saying none itself, is the name's failure and
// runs once (a stand-in lookup that makes the budget meet one, in the test process).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/http_client.h"
#include "quarnel/http/install_guard_resolver.h"
#include "quarnel/i18n/translate.h"
#include "quarnel/net_guard/guarded_resolver.h"
#include "support/held_descriptors.h"
#include "support/http_server.h"
#include "support/private_names.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;

constexpr rlim_t kLimit = 64;
constexpr const char* kHostName = "site.test";
// A name that only the stand-in resolver knows of, and never resolves.
constexpr const char* kNowhere = "nowhere.test";

// What the host program does with the descriptors while the request runs.
enum class Hold {
  // Nothing: descriptors are free.
  kNothing,
  // Every one, freed after a while, well within the client's wait.
  kAWhile,
  // Every one, past the client's wait.
  kPastTheWait,
};

struct LookupCase {
  const char* name;
  bool guarded;
  // 0 for the system's resolver; else the code (EAI_AGAIN or EAI_SYSTEM) of a stand-in for it,
  // which the guard's resolver calls in getaddrinfo's place.
  int code;
  Hold hold;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

// Stands for getaddrinfo where it reads the hosts file: it fails with `Code` when it cannot open
// the file, leaving errno as the open did (EMFILE), or when the name is not the test's, with an
// errno that is no shortage; else it finds the test's name at 127.0.0.1.
template <int Code>
int stand_in_resolver(const char* name, const char* service, const addrinfo* hints,
                      addrinfo** list) {
  const base::UniqueFd hosts(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!hosts.valid()) return Code;
  if (std::string(name) != kHostName) {
    errno = Code == EAI_SYSTEM ? ENOENT : EAGAIN;
    return Code;
  }
  addrinfo numeric = *hints;
  numeric.ai_flags |= AI_NUMERICHOST;
  return ::getaddrinfo("127.0.0.1", service, &numeric, list);
}

std::shared_ptr<const net_guard::GuardedResolver> resolver_for(int code) {
  if (code == 0) return nullptr;
  const net_guard::AddressInfoLookup lookup =
      code == EAI_AGAIN ? &stand_in_resolver<EAI_AGAIN> : &stand_in_resolver<EAI_SYSTEM>;
  return std::make_shared<const net_guard::GuardedResolver>(
      [lookup](const std::string& name) { return net_guard::lookup_through(lookup, name); });
}

class LookupShortageTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupShortageTest, ALookupWaitsForADescriptorAndFailsOnlyWithTheShortage) {
  const LookupCase& c = GetParam();
  if (const auto plan = testing::child_plan()) {
    std::istringstream fields(*plan);
    std::string url, folder;
    fields >> url >> folder;
    const std::string names = testing::use_private_names({kHostName}, folder);
    ASSERT_EQ(names, "");
    const rlimit limit{kLimit, kLimit};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const auto wait = c.hold == Hold::kPastTheWait ? 500ms : 20s;
    // The client keeps no idle handle, whose descriptors it could close to make room: the host
    // holds all the process has.
    auto built = install_guard_resolver(
                     HttpClientBuilder().timeout(wait).descriptor_wait(wait).pool_max_idle(0),
                     c.guarded, resolver_for(c.code))
                     .build();
    ASSERT_TRUE(built.ok());
    const HttpClient client = std::move(built).value();
    std::string nowhere = url;
    nowhere.replace(nowhere.find(kHostName), std::string(kHostName).size(), kNowhere);
    // The sanitizers check a virtual call with a descriptor of their own the first time they
    // meet its type: the host's thread starts, the client's lookup runs once, and the log's
    // catalogue (which says the wait) is built, while descriptors are free. (The unguarded
    // client would keep a name it found: it looks up one that is nowhere.)
    static_cast<void>(translate("log.descriptor_shortage_wait"));
    EXPECT_FALSE(client.send(Request::get(c.guarded ? url : nowhere)).ok());
    std::vector<base::UniqueFd> hosts_own;
    std::atomic<bool> holding{false};
    std::thread host;
    if (c.hold == Hold::kAWhile) {
      host = std::thread([&hosts_own, &holding] {
        while (!holding) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(300ms);
        hosts_own.clear();
      });
    }
    std::string asked = url;
    if (c.hold == Hold::kNothing) {
      asked = nowhere;
    } else {
      hosts_own = testing::hold_descriptors_leaving(0);
    }
    holding = true;
    const auto answer = client.send(Request::get(asked));
    if (host.joinable()) host.join();
    hosts_own.clear();
    const DescriptorBudget& budget = DescriptorBudget::process();
    switch (c.hold) {
      case Hold::kNothing:
        ASSERT_FALSE(answer.ok());
        ASSERT_TRUE(answer.error().guard().has_value()) << answer.error().message();
        EXPECT_EQ(answer.error().guard()->kind(), net_guard::GuardError::Kind::kUnresolvable);
        EXPECT_FALSE(answer.error().is_descriptor_shortage());
        EXPECT_EQ(budget.shortages(), 0u);
        break;
      case Hold::kPastTheWait:
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(
            answer.error().message(),
            "error sending request for url (" + url +
                "): too many open files: all 64 descriptors this process may hold are in use");
        EXPECT_EQ(budget.shortages(), 1u);
        break;
      case Hold::kAWhile:
        if (c.guarded) {
          // The guard found the name, and refuses the loopback address it points at.
          ASSERT_FALSE(answer.ok());
          ASSERT_TRUE(answer.error().guard().has_value()) << answer.error().message();
          EXPECT_EQ(answer.error().guard()->kind(), net_guard::GuardError::Kind::kForbiddenAddress);
        } else {
          ASSERT_TRUE(answer.ok()) << answer.error().message();
          EXPECT_EQ(answer->head.status, 200);
        }
        EXPECT_EQ(budget.shortages(), 0u);
        break;
    }
    testing::exit_child();
  }
  testing::TestHttpServer server;
  server.route("GET", "/", testing::Response::html("found"));
  const std::string url =
      "http://" + std::string(kHostName) + ":" + std::to_string(server.port()) + "/";
  testing::TempDir dir;
  EXPECT_EQ(testing::run_in_child(url + ' ' + dir.path().string(), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
  EXPECT_EQ(server.request_count(), c.hold == Hold::kAWhile && !c.guarded ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, LookupShortageTest,
    ::testing::Values(
        LookupCase{"TheClientsLookupWaits", false, 0, Hold::kAWhile},
        LookupCase{"TheClientsLookupSaysTheShortage", false, 0, Hold::kPastTheWait},
        LookupCase{"TheGuardsResolverWaits", true, 0, Hold::kAWhile},
        LookupCase{"TheGuardsResolverSaysTheShortage", true, 0, Hold::kPastTheWait},
        LookupCase{"TemporaryFailureWithNoneFreeWaits", true, EAI_AGAIN, Hold::kAWhile},
        LookupCase{"TemporaryFailureWithNoneFreeSaysTheShortage", true, EAI_AGAIN,
                   Hold::kPastTheWait},
        LookupCase{"TemporaryFailureWithSomeFreeIsTheName", true, EAI_AGAIN, Hold::kNothing},
        LookupCase{"SystemErrorWithNoneFreeWaits", true, EAI_SYSTEM, Hold::kAWhile},
        LookupCase{"SystemErrorWithNoneFreeSaysTheShortage", true, EAI_SYSTEM, Hold::kPastTheWait},
        LookupCase{"SystemErrorWithSomeFreeIsTheName", true, EAI_SYSTEM, Hold::kNothing}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes the process's budget meet a shortage, as a socket of another transfer does that finds no
// descriptor free, without taking any.
void meet_a_shortage() {
  const auto opened = DescriptorBudget::process().open_socket([] {
    errno = EMFILE;
    return -1;
  });
  ASSERT_EQ(opened.error, EMFILE);
}

// How the stand-in lookup answers each call.
enum class Answer {
  // Fails as a name that does not resolve, with room to spare.
  kNoSuchName,
  // Fails the same way while the process meets a shortage, which has passed when it returns.
  kNoSuchNameInAShortage,
  // Fails for want of a descriptor, as it says itself.
  kShortOfADescriptor,
  // Finds the name, at a private address (which the guard refuses).
  kFound,
};

struct MetCase {
  const char* name;
  std::vector<Answer> answers;  // the last one repeats
  std::size_t lookups;
  net_guard::GuardError::Kind kind;
};

void PrintTo(const MetCase& c, std::ostream* out) { *out << c.name; }

class LookupInAShortageTest : public ::testing::TestWithParam<MetCase> {};

// A lookup that fails while the process meets a shortage says nothing of it: its failure is the
// name's, and it is not tried again, as one that fails with room to spare. One that says it was
// short of a descriptor waits for room and runs again.
TEST_P(LookupInAShortageTest, OnlyALookupThatSaysItsShortageIsTriedAgain) {
  const MetCase& c = GetParam();
  auto calls = std::make_shared<std::atomic<std::size_t>>(0);
  const auto resolver = std::make_shared<const net_guard::GuardedResolver>(
      [calls, answers = c.answers](const std::string&) {
        const std::size_t call = (*calls)++;
        const Answer answer = answers[std::min(call, answers.size() - 1)];
        if (answer == Answer::kFound) {
          return net_guard::LookupAnswer{{*net_guard::IpAddress::parse("10.1.2.3")}, "", true};
        }
        if (answer == Answer::kNoSuchNameInAShortage) meet_a_shortage();
        net_guard::LookupAnswer failed{{}, "no such name", false};
        if (answer == Answer::kShortOfADescriptor) failed.descriptor_shortage = EMFILE;
        return failed;
      });
  auto built = install_guard_resolver(HttpClientBuilder().timeout(10s), true, resolver).build();
  ASSERT_TRUE(built.ok());
  const std::uint64_t shortages = DescriptorBudget::process().shortages();
  const auto answer = built.value().send(Request::get("http://somewhere.test/"));
  ASSERT_FALSE(answer.ok());
  ASSERT_TRUE(answer.error().guard().has_value()) << answer.error().message();
  EXPECT_EQ(answer.error().guard()->kind(), c.kind);
  EXPECT_FALSE(answer.error().is_descriptor_shortage());
  EXPECT_EQ(*calls, c.lookups);
  EXPECT_EQ(DescriptorBudget::process().shortages(), shortages);
}

INSTANTIATE_TEST_SUITE_P(Lookups, LookupInAShortageTest,
                         ::testing::Values(MetCase{"FailsWithRoomToSpare",
                                                   {Answer::kNoSuchName},
                                                   1,
                                                   net_guard::GuardError::Kind::kUnresolvable},
                                           MetCase{"FailsWhileTheProcessMeetsAShortage",
                                                   {Answer::kNoSuchNameInAShortage, Answer::kFound},
                                                   1,
                                                   net_guard::GuardError::Kind::kUnresolvable},
                                           MetCase{"ShortOfADescriptorOnce",
                                                   {Answer::kShortOfADescriptor, Answer::kFound},
                                                   2,
                                                   net_guard::GuardError::Kind::kForbiddenAddress}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::http
