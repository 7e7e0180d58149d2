// An https site crawled by name, with the page's certificate read for every page. Behind an
// HTTP proxy the check goes through the proxy as the fetch does: the site's name leads directly
// to a listener that never answers (or resolves nowhere), and only the proxy's tunnel reaches
// the site. Behind a SOCKS proxy, which the check cannot tunnel through, no page has
// certificate data, the crawl says why once, and nothing goes around the proxy. A start URL
// whose host ends in a dot is checked under the name without it. Each
// crawl runs in a process of its own, where the site's name resolves from a private hosts file
// and the test's certificate authority is trusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"
#include "crawl_logic/crawl_run.h"
#include "quarnel/config/crawl_config.h"
#include "storage/crawl_db_fixture.h"
#include "support/connect_proxy.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/private_names.h"
#include "support/private_trust.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"
#include "support/tls_server.h"

namespace tarvelin::certificate_proxy_crawl {
namespace {

constexpr const char* kResolvedName = "proxy15.test";
// In no hosts file: only the proxy knows where it leads.
constexpr const char* kProxyOnlyName = "behind.proxy15.test";
constexpr int kPages = 4;

enum class Proxy { kNone, kHttp, kSocks5 };

struct ProxiedCrawl {
  const char* name;
  // The start URL's host, as typed.
  const char* host;
  Proxy proxy;
};

constexpr std::string_view kSkipped = "The TLS certificate check is skipped";

std::size_t times_said(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

void PrintTo(const ProxiedCrawl& crawl, std::ostream* out) { *out << crawl.name; }

// The child's part: names, trust, the proxy variable, the crawl; the report holds what the
// crawl logged.
void crawl_in_child(const std::string& plan) {
  std::istringstream fields(plan);
  std::string url, db, folder, report, authority, proxy;
  fields >> url >> db >> folder >> report >> authority >> proxy;
  // The hosts file names the site with and without its final dot: a lookup of "name." reads it
  // as written.
  ASSERT_EQ(testing::use_private_names({kResolvedName, std::string(kResolvedName) + "."}, folder),
            "");
  ASSERT_EQ(testing::use_private_trust(testing::TempDir::read(authority), folder), "");
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"}) {
    base::env_remove(name);
  }
  if (proxy != "-") base::env_set("https_proxy", proxy);
  std::ofstream out(report);
  std::optional<LogLines> logged(std::in_place);
  CrawlConfig config = CrawlConfig::with_url(url);
  config.rate_limit = 0;
  config.concurrent_requests = 4;
  config.db_path = db;
  run_crawl(config, std::nullopt);
  for (const std::string& line : logged->lines()) out << line << '\n';
}

class CertificateProxyCrawlTest : public ::testing::TestWithParam<ProxiedCrawl> {};

TEST_P(CertificateProxyCrawlTest, TheCertificateCheckGoesWhereTheFetchGoes) {
  const ProxiedCrawl& crawl = GetParam();
  if (const auto plan = testing::child_plan()) {
    crawl_in_child(*plan);
    testing::exit_child();
  }

  testing::TempDir dir;
  const testing::TestCertificateAuthority authority(
      std::vector<testing::NameAttribute>{{"CN", "Proxied Crawl Test CA"}});
  testing::HttpServerOptions serving;
  serving.certificate = authority.issue({.dns_names = {kResolvedName, kProxyOnlyName}});
  testing::TestHttpServer site(serving);
  // Through a proxy, the URL's port is the trap's: a direct connection lands there.
  const testing::DirectPathTrap trap;
  const bool proxied = crawl.proxy != Proxy::kNone;
  const std::string port =
      std::to_string(proxied ? trap.port() : static_cast<std::uint16_t>(site.port()));
  const std::string authority_part = std::string(crawl.host) + ":" + port;
  testing::ConnectProxyOptions routes;
  routes.socks5 = crawl.proxy == Proxy::kSocks5;
  const auto site_port = static_cast<std::uint16_t>(site.port());
  routes.routes = {{authority_part, site_port}};
  if (authority_part.find(".:") != std::string::npos) {
    // A client may send the name without its dot.
    std::string bare = authority_part;
    bare.erase(bare.find(".:"), 1);
    routes.routes.emplace(bare, site_port);
  }
  const testing::LoopbackConnectProxy proxy(routes);

  std::vector<std::string> expected;
  std::string home = "<html><body>";
  for (int page = 0; page < kPages; ++page) {
    const std::string path = "/page/" + std::to_string(page);
    home += "<a href=\"" + path + "\">page</a> ";
    site.route("GET", path,
               testing::Response::html("<html><head><title>Page " + std::to_string(page) +
                                       "</title></head><body><a href=\"/\">home</a></body>"));
    expected.push_back("https://" + authority_part + path);
  }
  site.route("GET", "/", testing::Response::html(home + "</body></html>"));
  expected.push_back("https://" + authority_part + "/");
  std::sort(expected.begin(), expected.end());

  const std::string db = dir.file("crawl.db").string();
  const std::string report = dir.file("report").string();
  const std::string authority_file = dir.write("ca.pem", authority.certificate().pem()).string();
  const std::string start = "https://" + authority_part + "/";
  // socks5h: the proxy resolves the name.
  const std::string proxy_url = crawl.proxy == Proxy::kNone ? "-"
                                : crawl.proxy == Proxy::kHttp
                                    ? proxy.url()
                                    : "socks5h://127.0.0.1:" + std::to_string(proxy.port());
  ASSERT_EQ(testing::run_in_child(start + ' ' + db + ' ' + dir.path().string() + ' ' + report +
                                      ' ' + authority_file + ' ' + proxy_url,
                                  dir.file("output")),
            0)
      << testing::TempDir::read(dir.file("output"));
  const std::string logged = testing::TempDir::read(report);

  storage::RawDb raw(db);
  std::vector<std::string> stored;
  std::vector<std::string> without_certificate;
  for (const auto& row :
       raw.rows("SELECT p.url, json_extract(o.output_data, '$.ssl_expiration_date'), "
                "json_extract(o.output_data, '$.ssl_issuer_name') FROM pages p "
                "LEFT JOIN analyzer_outputs o "
                "ON o.page_id = p.id AND o.analyzer_name = 'complete_analysis' "
                "WHERE p.crawl_config NOT LIKE '%ai_readiness%' ORDER BY p.url")) {
    stored.push_back(row[0].value_or(""));
    if (!row[1] || row[2] != "CN=Proxied Crawl Test CA") {
      without_certificate.push_back(row[0].value_or(""));
    }
  }
  EXPECT_EQ(stored, expected) << logged;
  if (crawl.proxy == Proxy::kSocks5) {
    EXPECT_EQ(without_certificate, expected) << logged;
    EXPECT_EQ(times_said(logged, kSkipped), 1u) << logged;
  } else {
    EXPECT_EQ(without_certificate, std::vector<std::string>()) << logged;
    EXPECT_EQ(times_said(logged, kSkipped), 0u) << logged;
  }
  EXPECT_EQ(trap.connections(), 0) << logged;
  if (crawl.proxy == Proxy::kHttp) {
    // Every page's certificate check had a tunnel of its own, and the fetches at least one.
    EXPECT_GE(proxy.tunnels(), kPages + 2) << logged;
  } else if (crawl.proxy == Proxy::kSocks5) {
    EXPECT_GE(proxy.tunnels(), 1) << logged;
  } else {
    EXPECT_EQ(proxy.connections(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Crawls, CertificateProxyCrawlTest,
    ::testing::Values(
        ProxiedCrawl{"NameResolvedToAListenerThatNeverAnswers", kResolvedName, Proxy::kHttp},
        ProxiedCrawl{"NameOnlyTheProxyResolves", kProxyOnlyName, Proxy::kHttp},
        ProxiedCrawl{"TrailingDotThroughTheProxy", "proxy15.test.", Proxy::kHttp},
        ProxiedCrawl{"TrailingDotWithoutProxy", "proxy15.test.", Proxy::kNone},
        ProxiedCrawl{"SocksProxyTheCheckCannotTunnelThrough", kResolvedName, Proxy::kSocks5}),
    [](const ::testing::TestParamInfo<ProxiedCrawl>& info) { return info.param.name; });

}  // namespace
}  // namespace tarvelin::certificate_proxy_crawl
