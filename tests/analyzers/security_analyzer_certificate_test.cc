#include "quarnel/analyzers/security_analyzer_certificate.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/net_guard/guarded_resolver.h"
#include "support/connect_proxy.h"
#include "support/descriptor_grab.h"
#include "support/held_descriptors.h"
#include "support/log_lines.h"
#include "support/test_in_child.h"
#include "support/tls_server.h"

namespace tarvelin {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::vector<testing::NameAttribute> kIssuer = {
    {"C", "US"}, {"O", "Example CA"}, {"CN", "Example Issuing CA"}};
constexpr const char* kIssuerText = "C=US, O=Example CA, CN=Example Issuing CA";

// A certificate authority made once for the suite, trusted through a file of this run.
class CertificateCheckTest : public LogTest {
 protected:
  static void SetUpTestSuite() { authority_ = new testing::TestCertificateAuthority(kIssuer); }
  static void TearDownTestSuite() {
    delete authority_;
    authority_ = nullptr;
  }

  CertificateCheckOptions trusting() {
    CertificateCheckOptions options;
    options.trust_file = dir_.write("ca.pem", authority_->certificate().pem()).string();
    return options;
  }

  static std::string url(const std::string& host, std::uint16_t port) {
    return "https://" + host + ":" + std::to_string(port) + "/page";
  }

  static testing::TestCertificateAuthority* authority_;
};

testing::TestCertificateAuthority* CertificateCheckTest::authority_ = nullptr;

// The time zone of the process for one scope.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(CertificateCheckTest, ReadsTheDateAndIssuerOfATrustedChain) {
  struct Row {
    const char* not_after;
    const char* zone;
    const char* date;
  };
  // The date is notAfter's UTC calendar day: where local time is still the day before, or
  // already the day after, it does not move.
  for (const Row& row : {Row{"20310304235959Z", "Pacific/Kiritimati", "2031-03-04"},
                         Row{"20310304235959Z", "America/Los_Angeles", "2031-03-04"},
                         Row{"20310305003000Z", "America/New_York", "2031-03-05"},
                         Row{"20310305003000Z", "Asia/Tokyo", "2031-03-05"}}) {
    const TimeZone zone(row.zone);
    testing::LeafOptions leaf;
    leaf.not_after = testing::utc_time(row.not_after);
    testing::LoopbackTlsServer server(authority_->issue(leaf));
    const CertificateCheckResult result =
        check_ssl_certificate(url("localhost", server.port()), trusting());
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_TRUE(*result) << row.zone;
    EXPECT_EQ((*result)->expiration_date, row.date) << row.zone;
    EXPECT_EQ((*result)->issuer_name, kIssuerText);
    EXPECT_THAT(server.server_names(), ElementsAre("localhost"));
    EXPECT_TRUE(server.wait_until_all_closed());
  }
  EXPECT_THAT(received_lines(), IsEmpty());
}

TEST_F(CertificateCheckTest, IpAddressesAreVerifiedWithoutServerName) {
  testing::LoopbackTlsServer server(authority_->issue());
  const CertificateCheckResult result =
      check_ssl_certificate(url("127.0.0.1", server.port()), trusting());
  ASSERT_TRUE(result.ok() && *result);
  EXPECT_EQ((*result)->issuer_name, kIssuerText);
  EXPECT_THAT(server.server_names(), ElementsAre(""));

  std::optional<testing::LoopbackTlsServer> v6;
  try {
    v6.emplace(authority_->issue(), "::1");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  const CertificateCheckResult bracketed =
      check_ssl_certificate(url("[::1]", v6->port()), trusting());
  ASSERT_TRUE(bracketed.ok() && *bracketed);
  EXPECT_THAT(v6->server_names(), ElementsAre(""));
}

TEST_F(CertificateCheckTest, EveryPageMakesItsOwnConnection) {
  testing::LoopbackTlsServer server(authority_->issue());
  const CertificateCheckOptions options = trusting();
  for (const char* path : {"/a", "/b"}) {
    const std::string page = "https://localhost:" + std::to_string(server.port()) + path;
    const CertificateCheckResult result = check_ssl_certificate(page, options);
    ASSERT_TRUE(result.ok() && *result) << page;
  }
  EXPECT_EQ(server.connections(), 2);
  EXPECT_TRUE(server.wait_until_all_closed());
}

TEST_F(CertificateCheckTest, QuotesAndBackslashesAroundTheUrlAreCleaned) {
  testing::LoopbackTlsServer server(authority_->issue());
  const std::string page = "\"https:\\//localhost:" + std::to_string(server.port()) + "/\"";
  const CertificateCheckResult result = check_ssl_certificate(page, trusting());
  ASSERT_TRUE(result.ok() && *result);
}

TEST_F(CertificateCheckTest, NoDataAndNoLogForWhatIsNoHttpsUrl) {
  for (const char* text : {"http://localhost/", "not a url", "ftp://localhost/", "", "https:"}) {
    const CertificateCheckResult result = check_ssl_certificate(text, trusting());
    ASSERT_TRUE(result.ok()) << text;
    EXPECT_FALSE(*result) << text;
  }
  EXPECT_THAT(received_lines(), IsEmpty());
}

TEST_F(CertificateCheckTest, RefusedConnectIsLoggedWithHostAndPort) {
  const std::string path = open_file("tls.log");
  const std::uint16_t port = testing::closed_port();
  const CertificateCheckResult result = check_ssl_certificate(url("127.0.0.1", port), trusting());
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(*result);
  const std::string line =
      "TCP connection failed for 127.0.0.1:" + std::to_string(port) + ": Connection refused";
  EXPECT_THAT(received_lines(), ElementsAre(line));
  const auto file = split_lines(testing::TempDir::read(path));
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file_line_rest(file[0]), "[WARN] tarvelin_lib::quarnel::analyzers::security: " + line);
}

// Without a port the check goes to 443; with one, to that port, and the log names it.
TEST_F(CertificateCheckTest, NamedPortIsTheOneConnectedTo) {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(8443);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(probe);
  if (!free) GTEST_SKIP() << "port 8443 is in use here";

  const CertificateCheckResult result =
      check_ssl_certificate("https://127.0.0.1:8443/", trusting());
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(*result);
  EXPECT_THAT(received_lines(),
              ElementsAre(StartsWith("TCP connection failed for 127.0.0.1:8443: ")));
}

// A listener whose accept queue is full: the kernel drops further connection requests, so a
// connect to it neither succeeds nor fails until its time-out.
TEST_F(CertificateCheckTest, ConnectThatHangsIsBoundedByTheConnectTimeout) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 2; ++i) {
    fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), length);
  }

  CertificateCheckOptions options = trusting();
  options.connect_timeout = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  const CertificateCheckResult result =
      check_ssl_certificate(url("127.0.0.1", ntohs(address.sin_port)), options);
  const auto took = std::chrono::steady_clock::now() - start;
  for (int fd : fillers) close(fd);
  close(listener);

  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(*result);
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_THAT(received_lines(),
              ElementsAre("TCP connection failed for 127.0.0.1:" +
                          std::to_string(ntohs(address.sin_port)) + ": connection timed out"));
}

TEST_F(CertificateCheckTest, RejectedCertificatesGiveNoData) {
  struct Row {
    const char* name;
    testing::TestCertificate certificate;
    const char* reason;
  };
  testing::LeafOptions expired;
  expired.not_before = testing::utc_time("20200101000000Z");
  expired.not_after = testing::utc_time("20210101000000Z");
  testing::LeafOptions other_name;
  other_name.dns_names = {"other.test"};
  other_name.ip_addresses = {};
  const std::vector<Row> rows = {
      {"self-signed", testing::self_signed_certificate(), "self-signed certificate"},
      {"expired", authority_->issue(expired), "certificate has expired"},
      {"wrong name", authority_->issue(other_name), "hostname mismatch"},
  };
  for (const Row& row : rows) {
    host_.clear();
    testing::LoopbackTlsServer server(row.certificate);
    const CertificateCheckResult result =
        check_ssl_certificate(url("localhost", server.port()), trusting());
    ASSERT_TRUE(result.ok()) << row.name;
    EXPECT_FALSE(*result) << row.name;
    EXPECT_THAT(received_lines(), ElementsAre(StartsWith("TLS handshake failed for localhost: ")))
        << row.name;
    EXPECT_THAT(received_lines(), ElementsAre(HasSubstr(row.reason))) << row.name;
    EXPECT_TRUE(server.wait_until_all_closed()) << row.name;
  }
}

TEST_F(CertificateCheckTest, SystemTrustDoesNotKnowTheTestAuthority) {
  testing::LoopbackTlsServer server(authority_->issue());
  const CertificateCheckResult result = check_ssl_certificate(url("localhost", server.port()));
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(*result);
  EXPECT_THAT(received_lines(), ElementsAre(HasSubstr("unable to get local issuer certificate")));
}

TEST_F(CertificateCheckTest, ServerThatNeverAnswersIsBoundedByTheHandshakeTimeout) {
  testing::SilentServer server;
  CertificateCheckOptions options = trusting();
  options.handshake_timeout = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  const CertificateCheckResult result =
      check_ssl_certificate(url("127.0.0.1", server.port()), options);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(*result);
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_THAT(received_lines(),
              ElementsAre("TLS handshake failed for 127.0.0.1: handshake timed out"));
}

// In a process with no descriptor free, the check waits for one, in line with the process's
// transfers, so that a page never lacks its certificate for want of one. A shortage that outlasts
// the wait is the connection's failure, and the process's budget counts it. The first wait of a
// shortage is said, with the longest it may last; one that comes back within that is the same.
TEST_F(CertificateCheckTest, AShortageOfDescriptorsIsWaitedFor) {
  using namespace std::chrono_literals;
  if (const auto plan = testing::child_plan()) {
    std::istringstream fields(*plan);
    std::uint16_t port = 0;
    std::string trust, same_trust;
    fields >> port >> trust >> same_trust;
    const rlimit limit{64, 64};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    CertificateCheckOptions options;
    // The sanitizers check a virtual call with a descriptor of their own the first time they
    // meet its type: checks made while descriptors are free meet the types, one with trust that
    // cannot be read, one that logs a failed connection and one with another file of the same
    // trust, so that the checks below read theirs while short of descriptors.
    options.trust_file = trust + ".missing";
    EXPECT_FALSE(check_ssl_certificate(url("127.0.0.1", port), options).ok());
    options.trust_file = same_trust;
    const CertificateCheckResult refused =
        check_ssl_certificate(url("127.0.0.1", testing::closed_port()), options);
    ASSERT_TRUE(refused.ok() && !*refused);
    const CertificateCheckResult free = check_ssl_certificate(url("127.0.0.1", port), options);
    ASSERT_TRUE(free.ok() && *free);
    options.trust_file = trust;
    const http::DescriptorBudget& budget = http::DescriptorBudget::process();
    {
      testing::DescriptorGrab host(testing::GrabOnce{.hold_for = 300ms});
      const CertificateCheckResult result = check_ssl_certificate(url("127.0.0.1", port), options);
      host.stop();
      ASSERT_TRUE(result.ok()) << result.error().message;
      ASSERT_TRUE(*result);
      EXPECT_EQ((*result)->issuer_name, kIssuerText);
      EXPECT_EQ(budget.shortages(), 0u);
    }
    {
      options.descriptor_wait = 300ms;
      const std::vector<base::UniqueFd> held = testing::hold_descriptors_leaving(0);
      const CertificateCheckResult result = check_ssl_certificate(url("127.0.0.1", port), options);
      ASSERT_TRUE(result.ok());
      EXPECT_FALSE(*result);
    }
    EXPECT_EQ(budget.shortages(), 1u);
    EXPECT_THAT(received_lines(),
                ElementsAre(StartsWith("TCP connection failed for 127.0.0.1:"),
                            "Too many open files: waiting up to 30 s for one to come free",
                            "TCP connection failed for 127.0.0.1:" + std::to_string(port) +
                                ": too many open files: all 64 descriptors this process may hold "
                                "are in use"));
    testing::exit_child();
  }
  testing::LoopbackTlsServer server(authority_->issue());
  const std::string trust = dir_.write("ca.pem", authority_->certificate().pem()).string();
  const std::string same_trust = dir_.write("same.pem", authority_->certificate().pem()).string();
  EXPECT_EQ(testing::run_in_child(std::to_string(server.port()) + ' ' + trust + ' ' + same_trust,
                                  dir_.file("output")),
            0)
      << testing::TempDir::read(dir_.file("output"));
  EXPECT_EQ(server.connections(), 2);
}

TEST_F(CertificateCheckTest, UnreadableTrustIsAnError) {
  CertificateCheckOptions options;
  options.trust_file = dir_.write("empty.pem", "not a certificate").string();
  const CertificateCheckResult result = check_ssl_certificate("https://localhost:1/", options);
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(result.error().message.empty());
  EXPECT_THAT(received_lines(), IsEmpty());
}

// The guard refuses loopback and private addresses before any connection is made, and a name
// it cannot resolve.
TEST_F(CertificateCheckTest, GuardRefusesPrivateAddresses) {
  testing::LoopbackTlsServer server(authority_->issue());
  CertificateCheckOptions options = trusting();
  options.network_guard = true;
  options.resolver = std::make_shared<net_guard::GuardedResolver>([](const std::string& name) {
    if (name == "nowhere.test") return net_guard::LookupAnswer{{}, "no such name", false};
    // A name that looks public but resolves into the private range.
    const char* address = name == "rebind.example" ? "10.1.2.3" : "127.0.0.1";
    return net_guard::LookupAnswer{{*net_guard::IpAddress::parse(address)}, "", true};
  });
  struct Row {
    std::string host;
    std::string reason;
  };
  for (const Row& row : {Row{"127.0.0.1", "private or internal address"},
                         Row{"rebind.example", "private or internal address"},
                         Row{"localhost", "private or internal address"},
                         Row{"nowhere.test", "'nowhere.test' could not be resolved"}}) {
    host_.clear();
    const CertificateCheckResult result =
        check_ssl_certificate(url(row.host, server.port()), options);
    ASSERT_TRUE(result.ok()) << row.host;
    EXPECT_FALSE(*result) << row.host;
    EXPECT_THAT(received_lines(),
                ElementsAre(AllOf(StartsWith("TCP connection failed for " + row.host + ":"),
                                  HasSubstr(row.reason))))
        << row.host;
  }
  EXPECT_EQ(server.connections(), 0);
}

// A lookup that says it failed for want of a descriptor waits for room and runs again. Any other
// failed lookup is the name's, and is not tried again: one the resolver cannot answer now
// (EAI_AGAIN), and one that fails while another call of the process meets a shortage, which
// says nothing of the lookup. A stand-in for the guard's lookup counts the calls; where it finds
// the name, the guard refuses the private address it gives.
TEST_F(CertificateCheckTest, OnlyALookupShortOfADescriptorIsTriedAgain) {
  enum class Lookup { kNoSuchName, kNoSuchNameInAShortage, kTemporaryFailure, kShort, kFound };
  struct Row {
    const char* name;
    std::vector<Lookup> lookups;  // the last one repeats
    std::size_t calls;
    const char* reason;
  };
  constexpr const char* kUnresolvable = "'somewhere.test' could not be resolved";
  constexpr const char* kRefused = "private or internal address";
  const std::vector<Row> rows = {
      {"dead name", {Lookup::kNoSuchName}, 1, kUnresolvable},
      {"short of a descriptor, once", {Lookup::kShort, Lookup::kFound}, 2, kRefused},
      {"temporary failure", {Lookup::kTemporaryFailure, Lookup::kFound}, 1, kUnresolvable},
      {"while the process meets a shortage",
       {Lookup::kNoSuchNameInAShortage, Lookup::kFound},
       1,
       kUnresolvable},
  };
  for (const Row& row : rows) {
    auto calls = std::make_shared<std::atomic<std::size_t>>(0);
    CertificateCheckOptions options = trusting();
    options.network_guard = true;
    options.resolver = std::make_shared<net_guard::GuardedResolver>(
        [calls, lookups = row.lookups](const std::string&) {
          const std::size_t call = (*calls)++;
          const Lookup lookup = lookups[std::min(call, lookups.size() - 1)];
          if (lookup == Lookup::kFound) {
            return net_guard::LookupAnswer{{*net_guard::IpAddress::parse("10.1.2.3")}, "", true};
          }
          if (lookup == Lookup::kNoSuchNameInAShortage) {
            // What another transfer's socket meets, without taking a descriptor.
            static_cast<void>(http::DescriptorBudget::process().open_socket([] {
              errno = EMFILE;
              return -1;
            }));
          }
          net_guard::LookupAnswer failed{{}, "no such name", false};
          if (lookup == Lookup::kTemporaryFailure) failed.error = "temporary failure";
          if (lookup == Lookup::kShort) failed.descriptor_shortage = EMFILE;
          return failed;
        });
    host_.clear();
    const CertificateCheckResult result = check_ssl_certificate(url("somewhere.test", 1), options);
    ASSERT_TRUE(result.ok()) << row.name;
    EXPECT_FALSE(*result) << row.name;
    EXPECT_EQ(*calls, row.calls) << row.name;
    EXPECT_THAT(received_lines(),
                ElementsAre(AllOf(StartsWith("TCP connection failed for somewhere.test:1: "),
                                  HasSubstr(row.reason))))
        << row.name;
  }
}

// The proxies of a page fetched through `proxy` for https, as its client reads them.
http::ProxySettings https_through(std::string proxy, std::string no_proxy = {}) {
  return {.http = {}, .https = std::move(proxy), .fallback = {}, .no_proxy = std::move(no_proxy)};
}

// Through an HTTP proxy, the check connects to the proxy alone and runs its handshake in the
// tunnel the proxy opens: the URL's own port leads to a listener that never answers, and a name
// only the proxy knows is never looked up. The handshake names the host without its final dot.
TEST_F(CertificateCheckTest, ThroughAnHttpProxyTheHandshakeRunsInItsTunnel) {
  struct Row {
    const char* name;
    std::string host;
    // The proxy URL; {} stands for the proxy's address and port.
    std::string proxy_url;
    const char* server_name;
    const char* authorization;
  };
  const std::vector<Row> rows = {
      {"a name that resolves", "localhost", "http://{}", "localhost", nullptr},
      {"a name only the proxy knows", "behind.proxy.test", "{}", "behind.proxy.test", nullptr},
      {"a final dot", "localhost.", "http://{}/", "localhost", nullptr},
      {"credentials", "localhost", "http://us%40er:p%3Ass@{}", "localhost",
       "Basic dXNAZXI6cDpzcw=="},
  };
  testing::LeafOptions names;
  names.dns_names = {"localhost", "behind.proxy.test"};
  for (const Row& row : rows) {
    testing::LoopbackTlsServer server(authority_->issue(names));
    const testing::DirectPathTrap trap;
    const std::string target = row.host + ":" + std::to_string(trap.port());
    const testing::LoopbackConnectProxy proxy({.routes = {{target, server.port()}}});
    std::string proxy_url = row.proxy_url;
    proxy_url.replace(proxy_url.find("{}"), 2, "127.0.0.1:" + std::to_string(proxy.port()));
    CertificateCheckOptions options = trusting();
    options.proxies = https_through(proxy_url);
    const CertificateCheckResult result =
        check_ssl_certificate("https://" + target + "/page", options);
    ASSERT_TRUE(result.ok()) << row.name;
    ASSERT_TRUE(*result) << row.name << ": " << ::testing::PrintToString(received_lines());
    EXPECT_EQ((*result)->issuer_name, kIssuerText) << row.name;
    EXPECT_EQ(trap.connections(), 0) << row.name;
    EXPECT_EQ(proxy.tunnels(), 1) << row.name;
    EXPECT_THAT(server.server_names(), ElementsAre(row.server_name)) << row.name;
    const std::vector<testing::ConnectRecord> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u) << row.name;
    EXPECT_EQ(requests[0].target, target) << row.name;
    std::vector<std::pair<std::string, std::string>> headers = {{"Host", target}};
    if (row.authorization) headers.emplace_back("Proxy-Authorization", row.authorization);
    EXPECT_EQ(requests[0].headers, headers) << row.name;
    EXPECT_TRUE(server.wait_until_all_closed()) << row.name;
  }
  EXPECT_THAT(received_lines(), IsEmpty());
}

// A tunnel the proxy does not open is the connection's failure: its line names the proxy
// (never its credentials) and what it answered, and nothing goes around it.
TEST_F(CertificateCheckTest, ATunnelTheProxyRefusesIsTheConnectionsFailure) {
  struct Row {
    const char* name;
    std::optional<std::string> answer;  // none: the proxy's own 502 for a target it cannot reach
    const char* error;
  };
  const std::vector<Row> rows = {
      {"403", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
       "refused the tunnel: 403 Forbidden"},
      {"407", "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n",
       "refused the tunnel: 407 Proxy Authentication Required"},
      {"502", std::nullopt, "refused the tunnel: 502 Bad Gateway"},
      {"closed", "", "closed the connection without an answer"},
  };
  testing::LoopbackTlsServer server(authority_->issue());
  for (const Row& row : rows) {
    host_.clear();
    const testing::DirectPathTrap trap;
    const testing::LoopbackConnectProxy proxy({.routes = {}, .answer_instead = row.answer});
    const std::string shown = "127.0.0.1:" + std::to_string(proxy.port());
    CertificateCheckOptions options = trusting();
    options.proxies = https_through("http://user:secret@" + shown);
    const std::string addr = "localhost:" + std::to_string(trap.port());
    const CertificateCheckResult result = check_ssl_certificate("https://" + addr + "/", options);
    ASSERT_TRUE(result.ok()) << row.name;
    EXPECT_FALSE(*result) << row.name;
    EXPECT_THAT(received_lines(), ElementsAre("TCP connection failed for " + addr + ": the proxy " +
                                              shown + " " + row.error))
        << row.name;
    EXPECT_EQ(proxy.connections(), 1) << row.name;
    EXPECT_EQ(trap.connections(), 0) << row.name;
  }
  EXPECT_EQ(server.connections(), 0);
}

// A proxy that takes the connection and never answers holds the check no longer than its
// connect time-out; one that cannot be reached is named in the line.
TEST_F(CertificateCheckTest, AProxyThatDoesNotAnswerIsBoundedByTheConnectTimeout) {
  const testing::SilentServer silent;
  CertificateCheckOptions options = trusting();
  options.connect_timeout = std::chrono::milliseconds(300);
  options.proxies = https_through("127.0.0.1:" + std::to_string(silent.port()));
  const auto start = std::chrono::steady_clock::now();
  const CertificateCheckResult result = check_ssl_certificate(url("localhost", 8733), options);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(*result);
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(3));

  const std::uint16_t closed = testing::closed_port();
  options.proxies = https_through("http://127.0.0.1:" + std::to_string(closed));
  const CertificateCheckResult refused = check_ssl_certificate(url("localhost", 8733), options);
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(*refused);
  EXPECT_THAT(received_lines(),
              ElementsAre("TCP connection failed for localhost:8733: the proxy 127.0.0.1:" +
                              std::to_string(silent.port()) + " did not answer in time",
                          "TCP connection failed for localhost:8733: the proxy 127.0.0.1:" +
                              std::to_string(closed) + ": Connection refused"));
}

// Through a proxy no tunnel goes through, the check reads nothing and connects nowhere; the
// checks that share a notice say why once, without the proxy's credentials.
TEST_F(CertificateCheckTest, NoTunnelThroughSocksOrHttpsProxiesAndNoConnectionAroundThem) {
  struct Row {
    const char* scheme;
    const char* reason;
  };
  testing::LoopbackTlsServer server(authority_->issue());
  const testing::LoopbackConnectProxy proxy({});
  const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
  for (const Row& row : {Row{"socks4", "a SOCKS proxy"}, Row{"socks4a", "a SOCKS proxy"},
                         Row{"socks5", "a SOCKS proxy"}, Row{"socks5h", "a SOCKS proxy"},
                         Row{"https", "an HTTPS proxy"}}) {
    host_.clear();
    CertificateCheckOptions options = trusting();
    options.proxies = https_through(std::string(row.scheme) + "://user:secret@" + address);
    options.skip_notice = std::make_shared<ProxySkipNotice>();
    for (const char* path : {"/a", "/b"}) {
      const CertificateCheckResult result = check_ssl_certificate(
          "https://localhost:" + std::to_string(server.port()) + path, options);
      ASSERT_TRUE(result.ok()) << row.scheme;
      EXPECT_FALSE(*result) << row.scheme;
    }
    EXPECT_THAT(
        received_lines(),
        ElementsAre("The TLS certificate check is skipped for the pages fetched through "
                    "the proxy " +
                    std::string(row.scheme) + "://" + address + ": it cannot tunnel through " +
                    row.reason + ", and it never connects around the proxy"))
        << row.scheme;
  }
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(proxy.connections(), 0);
}

// A host that no_proxy names is connected to directly, as its fetch is.
TEST_F(CertificateCheckTest, AHostTheProxyDoesNotServeIsConnectedToDirectly) {
  testing::LoopbackTlsServer server(authority_->issue());
  const testing::LoopbackConnectProxy proxy({});
  CertificateCheckOptions options = trusting();
  options.proxies = https_through(proxy.url(), "example.com, LOCALHOST");
  const CertificateCheckResult result =
      check_ssl_certificate(url("localhost", server.port()), options);
  ASSERT_TRUE(result.ok() && *result) << ::testing::PrintToString(received_lines());
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(proxy.connections(), 0);
}

TEST(CertificateReading, RendersTheIssuerInCertificateOrder) {
  struct Row {
    std::vector<testing::NameAttribute> issuer;
    const char* text;
  };
  const std::vector<Row> rows = {
      {kIssuer, kIssuerText},
      {{{"CN", "Reversed"}, {"O", "Order Kept"}, {"C", "DE"}}, "CN=Reversed, O=Order Kept, C=DE"},
      {{{"C", "US"}, {"OU", "Web", false}, {"CN", "Issuer", true}}, "C=US, OU=Web + CN=Issuer"},
      {{{"O", "Zürich CA"}, {"1.2.3.4", "x"}}, "O=Zürich CA, 1.2.3.4=x"},
  };
  for (const Row& row : rows) {
    const testing::TestCertificateAuthority authority(row.issuer);
    testing::LeafOptions leaf;
    leaf.not_after = testing::utc_time("20310304235959Z");
    const auto read = read_certificate(authority.issue(leaf).der());
    ASSERT_TRUE(read.ok()) << row.text;
    EXPECT_EQ(read->issuer_name, row.text);
    EXPECT_EQ(read->expiration_date, "2031-03-04");
  }
}

TEST(CertificateReading, BytesThatAreNoCertificateFailToParse) {
  for (const std::string& bytes : {std::string(), std::string("garbage"), std::string(3, '\x30')}) {
    const auto read = read_certificate(bytes);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, CertificateReadError::Kind::kParse);
    EXPECT_FALSE(read.error().text.empty());
  }
}

}  // namespace
}  // namespace tarvelin
