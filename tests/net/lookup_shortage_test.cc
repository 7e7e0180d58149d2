// A name lookup that meets a process with no descriptor free waits in line for one, as a socket
// does, and is tried again once one comes free; when none comes free within the longest wait
// its client allows, the request fails with the shortage's own message, never as a name that
// does not resolve. Through curl's resolver (guard off) and through the guard's own (guard on).
// Each case runs in a process of its own, with its own mount namespace, where the test's host name
// resolves to 127.0.0.1 from /etc/hosts, and whose descriptors it uses up.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "quarnel/http/http_client.h"
#include "quarnel/http/install_guard_resolver.h"
#include "quarnel/i18n/translate.h"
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

struct LookupCase {
  const char* name;
  bool guarded;
  // When the host program frees its descriptors, or never (within the client's wait).
  bool freed;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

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
    const auto wait = c.freed ? 20s : 500ms;
    auto built =
        install_guard_resolver(HttpClientBuilder().timeout(wait).descriptor_wait(wait), c.guarded)
            .build();
    ASSERT_TRUE(built.ok());
    const HttpClient client = std::move(built).value();
    // The sanitizers check a virtual call with a descriptor of their own the first time they
    // meet its type: the host's thread starts, the guard's lookup runs once, and the log's
    // catalogue (which says the wait) is built, while descriptors are free. (curl's resolver
    // would keep the name it found.)
    static_cast<void>(translate("log.descriptor_shortage_wait"));
    if (c.guarded) {
      EXPECT_FALSE(client.send(Request::get(url)).ok());
    }
    std::vector<base::UniqueFd> hosts_own;
    std::atomic<bool> holding{false};
    std::thread host;
    if (c.freed) {
      host = std::thread([&hosts_own, &holding] {
        while (!holding) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(300ms);
        hosts_own.clear();
      });
    }
    hosts_own = testing::hold_descriptors_leaving(0);
    holding = true;
    const auto answer = client.send(Request::get(url));
    if (host.joinable()) host.join();
    hosts_own.clear();
    if (!c.freed) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().message(),
                "error sending request for url (" + url +
                    "): too many open files: all 64 descriptors this process may hold are in use");
    } else if (c.guarded) {
      // The guard found the name, and refuses the loopback address it points at.
      ASSERT_FALSE(answer.ok());
      ASSERT_TRUE(answer.error().guard().has_value()) << answer.error().message();
      EXPECT_EQ(answer.error().guard()->kind(), net_guard::GuardError::Kind::kForbiddenAddress);
    } else {
      ASSERT_TRUE(answer.ok()) << answer.error().message();
      EXPECT_EQ(answer->head.status, 200);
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
  EXPECT_EQ(server.request_count(), c.freed && !c.guarded ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Lookups, LookupShortageTest,
                         ::testing::Values(LookupCase{"CurlsResolverWaits", false, true},
                                           LookupCase{"CurlsResolverSaysTheShortage", false, false},
                                           LookupCase{"TheGuardsResolverWaits", true, true},
                                           LookupCase{"TheGuardsResolverSaysTheShortage", true,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::http
