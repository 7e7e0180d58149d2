// curl's own lookup of a proxy's name, whose thread cannot start under a cap on threads
// ("getaddrinfo() thread failed to start" while descriptors are free), is no shortage of
// descriptors: the request tries again, and past the client's longest wait fails with no thread
// started, counted as a shortage of threads. Run in a process of its own as a user of its own,
// whose cap (RLIMIT_NPROC) lets no thread start.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/http_client.h"
#include "quarnel/http/thread_shortage.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;

TEST(ProxyLookupThreadTest, AProxyLookupThatCannotStartIsNoDescriptorShortage) {
  if (testing::child_plan()) {
    const rlimit limit{1, 1};
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limit), 0);
    ASSERT_EQ(::setgroups(0, nullptr), 0);
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
    ASSERT_EQ(::setenv("http_proxy", "http://proxy.test:9/", 1), 0);
    auto built = HttpClientBuilder().timeout(5s).descriptor_wait(1s).build();
    ASSERT_TRUE(built.ok());
    const auto answer = built.value().send(Request::get("http://target.test/"));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message(),
              "error sending request for url (http://target.test/): no thread could be started: "
              "Resource temporarily unavailable");
    EXPECT_TRUE(answer.error().is_thread_shortage());
    EXPECT_EQ(DescriptorBudget::process().shortages(), 0u);
    EXPECT_EQ(ThreadShortage::process().shortages(), 1u);
    testing::exit_child();
  }
  testing::TempDir dir;
  EXPECT_EQ(testing::run_in_child("proxy", dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
}

}  // namespace
}  // namespace tarvelin::http
