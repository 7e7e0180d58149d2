// Crawls in a process whose host program takes descriptors, each run in a process of its own
// that sets its limit first:
//   - the site and the hosts it links to are given by name, resolved from /etc/hosts in the
//     process's own mount namespace, once where the descriptor budget can read /proc and once
//     where it cannot (as in a sandbox), while the host holds all but a few: every page and
//     link gets its row, for their lookups wait for descriptors as their sockets do;
//   - an https site, whose certificate authority the process trusts through a certificate
//     folder of its own, while the host takes descriptors in bursts: every page gets its row
//     and its certificate data, for neither the trust store nor the certificate step takes a
//     descriptor past the wait;
//   - the host takes what is free for a few seconds, mid-crawl or from the start: the crawl
//     waits, and loses nothing, and says its wait once;
//   - so few are free that the crawl database and one transfer fill them, or the host takes
//     them for good: the crawl ends within about a request's time-out, either with every row
//     or saying the shortage and how many URLs were left unfetched, and claiming no success.
//   - the host holds all but the fewest where a crawl runs, or one or two more: every row, at
//     each of them, where every link works and where every outbound link is dead.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/unique_fd.h"
#include "crawl_logic/crawl_run.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/log/log_sink.h"
#include "storage/crawl_db_fixture.h"
#include "support/descriptor_grab.h"
#include "support/http_server.h"
#include "support/loopback_hosts.h"
#include "support/private_names.h"
#include "support/private_trust.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"
#include "support/tls_server.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::GrabBursts;
using testing::GrabOnce;

// What the host program does with the descriptors while the crawl runs: nothing, one grab, or
// bursts.
using Host = std::variant<std::monostate, GrabOnce, GrabBursts>;

// What a crawl must end with.
enum class Outcome {
  // Success and every row.
  kEveryRow,
  // Success and every row, or no row, no success and the shortage said.
  kEveryRowOrTheShortage,
  // No success, and the shortage said.
  kTheShortage,
};

struct Shortage {
  const char* name;
  rlim_t limit;
  Host host;
  int pages;
  int hosts_per_page;
  std::uint64_t concurrency;
  Outcome outcome;
  // Past this, the crawl is taken to hang.
  long hang_guard_seconds;
  bool named = false;
  bool hide_proc = false;
  // The site serves https, with a certificate from an authority the crawl's process trusts.
  bool https = false;
  bool close_each_answer = false;
  // Every server's answers wait this long.
  std::chrono::milliseconds answer_after{0};
  // How often the crawl says that it waits for descriptors; unchecked when unset.
  std::optional<std::size_t> waits_said{};
  // Outbound links of each page to a port where nothing listens: they get no row.
  int dead_links_per_page = 0;
};

void PrintTo(const Shortage& shortage, std::ostream* out) { *out << shortage.name; }

std::string host_name(int index) { return "host" + std::to_string(index) + ".test"; }

// A port of 127.0.0.1 that refuses every connection while this lives: bound, so that nothing
// else takes it, and never listening.
class RefusingPort {
 public:
  RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socket_.valid() ||
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no port of 127.0.0.1 could be bound");
    }
    port_ = ntohs(address.sin_port);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  base::UniqueFd socket_;
  int port_ = 0;
};

// `url` with its host 127.0.0.1 replaced by `name`.
std::string named(const std::string& url, const std::string& name) {
  const std::string loopback = "127.0.0.1";
  const auto at = url.find(loopback);
  return url.substr(0, at) + name + url.substr(at + loopback.size());
}

// Where the crawl's log lines go in the child; written once the crawl has ended.
std::mutex log_mutex;
std::string* log_lines = nullptr;
// A host that holds descriptors for good gives them back once the crawl has said that it stops
// for want of them: what the crawl does next gets room.
testing::DescriptorGrab* held_for_good = nullptr;

void keep_line(const char* line) {
  std::lock_guard lock(log_mutex);
  if (log_lines != nullptr) *log_lines += std::string(line) + "\n";
  if (held_for_good != nullptr &&
      std::string_view(line).find("too many open files") != std::string_view::npos) {
    held_for_good->stop();
    held_for_good = nullptr;
  }
}

// The child's part: names, trust, limit, the host's descriptors, the crawl; the report says
// whether the crawl claimed success, how long it took, how often the host had taken
// descriptors by its end, and what it logged.
void crawl_short_of_descriptors(const Shortage& shortage, const std::string& plan) {
  std::istringstream fields(plan);
  std::string url, db, folder, report, authority;
  fields >> url >> db >> folder >> report >> authority;
  if (shortage.named) {
    std::vector<std::string> names = {"site.test"};
    for (int i = 0; i < shortage.pages * shortage.hosts_per_page; ++i) {
      names.push_back(host_name(i));
    }
    ASSERT_EQ(testing::use_private_names(names, folder), "");
  }
  if (shortage.https) {
    ASSERT_EQ(testing::use_private_trust(testing::TempDir::read(authority), folder), "");
  }
  const rlimit limit{shortage.limit, shortage.limit};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::ofstream out(report);
  std::string lines;
  {
    std::lock_guard lock(log_mutex);
    log_lines = &lines;
  }
  store_logging_callback(&keep_line);
  std::optional<testing::DescriptorGrab> host;
  if (const auto* once = std::get_if<GrabOnce>(&shortage.host)) {
    host.emplace(*once);
    std::lock_guard lock(log_mutex);
    if (!once->hold_for) held_for_good = &*host;
  }
  if (const auto* bursts = std::get_if<GrabBursts>(&shortage.host)) host.emplace(*bursts);
  if (shortage.hide_proc) {
    ASSERT_EQ(testing::hide_proc(), "");
  }
  CrawlConfig config = CrawlConfig::with_url(url);
  config.rate_limit = 0;
  config.concurrent_requests = shortage.concurrency;
  config.db_path = db;
  const Clock::time_point start = Clock::now();
  const bool succeeded = static_cast<bool>(run_crawl(config, std::nullopt));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
  const std::size_t grabs = host ? host->grabs() : 0;
  store_logging_callback(nullptr);
  {
    std::lock_guard lock(log_mutex);
    held_for_good = nullptr;
  }
  host.reset();
  out << succeeded << ' ' << seconds.count() << ' ' << grabs << '\n' << lines;
}

// The https pages stored without their certificate's expiry or issuer.
std::vector<std::string> pages_without_certificate_data(storage::RawDb& raw) {
  std::vector<std::string> missing;
  for (const auto& row :
       raw.rows("SELECT p.url, json_extract(o.output_data, '$.ssl_expiration_date'), "
                "json_extract(o.output_data, '$.ssl_issuer_name') FROM pages p "
                "LEFT JOIN analyzer_outputs o "
                "ON o.page_id = p.id AND o.analyzer_name = 'complete_analysis' "
                "WHERE p.url LIKE 'https:%' AND p.crawl_config NOT LIKE '%ai_readiness%'")) {
    if (!row[1] || !row[2]) missing.push_back(row[0].value_or(""));
  }
  return missing;
}

class DescriptorShortageCrawlTest : public ::testing::TestWithParam<Shortage> {};

TEST_P(DescriptorShortageCrawlTest, EveryRowIsStoredOrTheShortageIsSaid) {
  const Shortage& shortage = GetParam();
  if (const auto plan = testing::child_plan()) {
    crawl_short_of_descriptors(shortage, *plan);
    testing::exit_child();
  }

  testing::TempDir dir;
  const testing::TestCertificateAuthority authority(
      std::vector<testing::NameAttribute>{{"CN", "Shortage Test CA"}});
  testing::HttpServerOptions serving;
  if (shortage.https) serving.certificate = authority.issue();
  serving.close_after_each_answer = shortage.close_each_answer;
  testing::LoopbackHosts hosts(static_cast<std::size_t>(shortage.pages * shortage.hosts_per_page),
                               shortage.answer_after);
  testing::TestHttpServer site(serving);
  const RefusingPort dead;
  const auto site_url = [&](const std::string& path) {
    return shortage.named ? named(site.url(path), "site.test") : site.url(path);
  };
  const auto html = [&](const std::string& body) {
    return testing::Response::html(body).after(shortage.answer_after);
  };
  std::map<std::string, std::string> expected;  // URL to status
  std::vector<std::string> dead_urls;
  std::string home = "<html><body>";
  for (int page = 0; page < shortage.pages; ++page) {
    const std::string path = "/page/" + std::to_string(page);
    home += "<a href=\"" + path + "\">page</a> ";
    std::string body = "<html><head><title>Page " + std::to_string(page) +
                       "</title></head><body><a href=\"/\">home</a>";
    for (int link = 0; link < shortage.hosts_per_page; ++link) {
      const int index = page * shortage.hosts_per_page + link;
      std::string url = hosts.url(static_cast<std::size_t>(index), "/");
      if (shortage.named) url = named(url, host_name(index));
      body += " <a href=\"" + url + "\">elsewhere</a>";
      expected[url] = "200";
    }
    for (int link = 0; link < shortage.dead_links_per_page; ++link) {
      dead_urls.push_back(dead.url("/page/" + std::to_string(page) + "/" + std::to_string(link)));
      body += " <a href=\"" + dead_urls.back() + "\">gone</a>";
    }
    site.route("GET", path, html(body + "</body></html>"));
    expected[site_url(path)] = "200";
  }
  site.route("GET", "/", html(home + "</body></html>"));
  expected[site_url("/")] = "200";

  const std::string db = dir.file("crawl.db").string();
  const std::string report = dir.file("report").string();
  const std::string authority_file = dir.write("ca.pem", authority.certificate().pem()).string();
  ASSERT_EQ(testing::run_in_child(site_url("/") + ' ' + db + ' ' + dir.path().string() + ' ' +
                                      report + ' ' + authority_file,
                                  dir.file("output")),
            0)
      << testing::TempDir::read(dir.file("output"));

  std::istringstream ended(testing::TempDir::read(report));
  bool succeeded = false;
  long seconds = 0;
  std::size_t grabs = 0;
  ended >> succeeded >> seconds >> grabs;
  ASSERT_TRUE(ended);
  const std::string logged = ended.str();
  // A hang guard: waiting out a time-out per request took minutes.
  EXPECT_LT(seconds, shortage.hang_guard_seconds);
  // The host took its descriptors before the crawl ended, or the row tests nothing.
  if (!std::holds_alternative<std::monostate>(shortage.host)) {
    EXPECT_GE(grabs, 1u);
  }
  std::map<std::string, std::string> stored;
  storage::RawDb raw(db);
  for (const auto& row : raw.rows("SELECT url, status_code FROM pages "
                                  "WHERE crawl_config NOT LIKE '%ai_readiness%'")) {
    stored[row[0].value_or("")] = row[1].value_or("");
  }
  const auto expect_the_shortage_said = [&] {
    EXPECT_FALSE(succeeded);
    EXPECT_NE(logged.find("too many open files"), std::string::npos) << logged;
    EXPECT_NE(logged.find("left unfetched"), std::string::npos) << logged;
  };
  switch (shortage.outcome) {
    case Outcome::kEveryRow:
      EXPECT_TRUE(succeeded) << logged;
      EXPECT_EQ(stored, expected) << logged;
      break;
    case Outcome::kEveryRowOrTheShortage:
      if (succeeded || !stored.empty()) {
        EXPECT_EQ(stored, expected) << logged;
      } else {
        expect_the_shortage_said();
      }
      break;
    case Outcome::kTheShortage:
      expect_the_shortage_said();
      break;
  }
  if (shortage.https) {
    EXPECT_EQ(pages_without_certificate_data(raw), std::vector<std::string>()) << logged;
  }
  // A dead link's own failure is said, as with descriptors to spare.
  for (const std::string& url : dead_urls) {
    EXPECT_NE(logged.find("Network request failed for " + url +
                          " after retries: error sending request for url (" + url +
                          "): Failed to connect to 127.0.0.1 port"),
              std::string::npos)
        << url << '\n'
        << logged;
  }
  if (shortage.waits_said) {
    // However long the wait said: what a wait begun later in a shortage has left of it depends on
    // how busy the machine is.
    const std::string said = "Too many open files: waiting up to ";
    std::size_t count = 0;
    for (auto at = logged.find(said); at != std::string::npos; at = logged.find(said, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, *shortage.waits_said) << logged;
  }
}

// 40 pages linking to 12 hosts each, all by name, at a fixed 256 of which the host holds all
// but 16, 32 at once.
Shortage named_hosts(const char* name, bool hide_proc) {
  return {.name = name,
          .limit = 256,
          .host = GrabOnce{.left_free = 16},
          .pages = 40,
          .hosts_per_page = 12,
          .concurrency = 32,
          .outcome = Outcome::kEveryRowOrTheShortage,
          .hang_guard_seconds = 20,
          .named = true,
          .hide_proc = hide_proc};
}

// 60 pages over https at a fixed 256, 32 at once, every answer after 0.1 s.
Shortage https_site(const char* name, Host host, bool close_each_answer) {
  return {.name = name,
          .limit = 256,
          .host = host,
          .pages = 60,
          .hosts_per_page = 0,
          .concurrency = 32,
          .outcome = Outcome::kEveryRow,
          .hang_guard_seconds = 90,
          .https = true,
          .close_each_answer = close_each_answer,
          .answer_after = 100ms};
}

// 30 pages at a fixed 256, one transfer at a time, every answer after 0.2 s closing its
// connection.
Shortage one_at_a_time(const char* name, GrabOnce host, Outcome outcome) {
  return {.name = name,
          .limit = 256,
          .host = host,
          .pages = 30,
          .hosts_per_page = 0,
          .concurrency = 1,
          .outcome = outcome,
          .hang_guard_seconds = 90,
          .close_each_answer = true,
          .answer_after = 200ms};
}

// 8 pages linking to 2 hosts each at a fixed 64, 128 at once, while the host holds all but
// `left_free` to the end.
Shortage all_but(const char* name, std::size_t left_free) {
  return {.name = name,
          .limit = 64,
          .host = GrabOnce{.left_free = left_free},
          .pages = 8,
          .hosts_per_page = 2,
          .concurrency = 128,
          .outcome = Outcome::kEveryRow,
          .hang_guard_seconds = 20};
}

// The same where each page links to 2 dead URLs instead.
Shortage dead_links(const char* name, std::size_t left_free) {
  Shortage shortage = all_but(name, left_free);
  shortage.hosts_per_page = 0;
  shortage.dead_links_per_page = 2;
  return shortage;
}

// The same over https.
Shortage https_dead_links(const char* name, std::size_t left_free) {
  Shortage shortage = dead_links(name, left_free);
  shortage.https = true;
  return shortage;
}

// Without the lookups' wait, rows are lost where /proc is hidden; where so few are free, the
// crawl waited out a time-out per request, over a minute and a half. A host that takes every
// descriptor mid-crawl also takes what the crawl closes, as one that goes on opening would, or
// the crawl would go on with its own; the crawl runs one transfer at a time, each answer closing
// its connection, so that no other transfer of its own can give one back, and the servers
// answer slowly enough that it is still running. Without the wait within a request's time-out,
// the held or taken descriptors lost most of the pages, the crawl claiming success wherever it
// had stored any; https fetches failed reading the trust store, and pages lost their
// certificate data.
INSTANTIATE_TEST_SUITE_P(
    Hosts, DescriptorShortageCrawlTest,
    ::testing::Values(
        named_hosts("NamedHostsProcReadable", false), named_hosts("NamedHostsProcHidden", true),
        // A fetch short of a descriptor waits within its request's time-out (30 s). Three free
        // hold the crawl database alone.
        Shortage{.name = "TooFewForOneTransfer",
                 .limit = 64,
                 .host = GrabOnce{.left_free = 3},
                 .pages = 20,
                 .hosts_per_page = 1,
                 .concurrency = 16,
                 .outcome = Outcome::kEveryRowOrTheShortage,
                 .hang_guard_seconds = 90},
        // The https fixtures alone: the site and the trust store serve the crawl.
        https_site("HttpsNothingTaken", std::monostate(), true),
        https_site("HttpsBurstsEveryAnswerCloses", GrabBursts{.seed = 3, .start_after = 300ms},
                   true),
        https_site("HttpsBurstsKeptConnections", GrabBursts{.seed = 5, .start_after = 300ms},
                   false),
        // Sixteen at once, so that pages slip through between the grabs of a host that takes
        // back every descriptor the crawl frees: the shortage ends and comes back within the
        // wait it was said with, and is said once. It was said again at each return, up to
        // seven times in four seconds.
        Shortage{.name = "AllTakenBackForFourSecondsMidCrawl",
                 .limit = 64,
                 .host = GrabOnce{.start_after = 500ms, .hold_for = 4000ms, .keep_taking = true},
                 .pages = 60,
                 .hosts_per_page = 0,
                 .concurrency = 16,
                 .outcome = Outcome::kEveryRow,
                 .hang_guard_seconds = 90,
                 .close_each_answer = true,
                 .answer_after = 100ms,
                 .waits_said = 1},
        one_at_a_time("AllForFiveSecondsMidCrawl",
                      GrabOnce{.start_after = 1000ms, .hold_for = 5000ms, .keep_taking = true},
                      Outcome::kEveryRow),
        Shortage{.name = "AllButFiveForTheFirstThreeSeconds",
                 .limit = 64,
                 .host = GrabOnce{.left_free = 5, .hold_for = 3000ms},
                 .pages = 20,
                 .hosts_per_page = 1,
                 .concurrency = 16,
                 .outcome = Outcome::kEveryRow,
                 .hang_guard_seconds = 90,
                 .answer_after = 100ms},
        one_at_a_time("AllForGoodMidCrawl", GrabOnce{.start_after = 1000ms, .keep_taking = true},
                      Outcome::kTheShortage),
        // The crawl database waits in line as a request does, and the wait is said once.
        Shortage{.name = "AllForThreeSecondsAsTheCrawlStarts",
                 .limit = 64,
                 .host = GrabOnce{.hold_for = 3000ms},
                 .pages = 20,
                 .hosts_per_page = 1,
                 .concurrency = 16,
                 .outcome = Outcome::kEveryRow,
                 .hang_guard_seconds = 90,
                 .waits_said = 1},
        // The fewest free where a crawl runs, the crawl database's three and one socket, and
        // more: with two free beside the database, a new handle's wake-up socket pair took both,
        // and its transfer waited in vain for what its own handle held, so that a crawl that ran
        // with one free failed with two.
        all_but("FewestFreeWhereACrawlRuns", 4), all_but("OneMoreFree", 5),
        all_but("TwoMoreFree", 6),
        // The same where every outbound link is refused: the link's own failure, told as with
        // descriptors to spare. Taken for a shortage by a count made after it, the link was
        // tried again as fast as it failed, and the crawl never ended.
        dead_links("DeadLinksFewestFreeWhereACrawlRuns", 4), dead_links("DeadLinksOneMoreFree", 5),
        dead_links("DeadLinksTwoMoreFree", 6),
        // Over https, the trusted certificates are read as the first page is fetched: read by
        // the connection, they needed a descriptor beside its socket and its handle's wake-up
        // pair, which its charge did not count, so that with two more free the crawl waited in
        // vain for what the connection itself held, and stopped.
        https_dead_links("HttpsDeadLinksFewestFreeWhereACrawlRuns", 4),
        https_dead_links("HttpsDeadLinksOneMoreFree", 5),
        https_dead_links("HttpsDeadLinksTwoMoreFree", 6)),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin
