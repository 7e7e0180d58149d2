#include "crawl_logic/site_ai_readiness_step.h"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "quarnel/http/install_guard_resolver.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/net_guard/guard_error.h"
#include "quarnel/net_guard/guarded_resolver.h"
#include "quarnel/net_guard/redirect_policy.h"
#include "quarnel/net_guard/url_target.h"
#include "quarnel/site_ai_readiness/site_audit.h"
#include "quarnel/site_ai_readiness/site_findings_store.h"
#include "quarnel/storage/site_findings.h"

namespace tarvelin {
namespace {

constexpr std::string_view kLogTarget = "tarvelin_lib::crawl_logic";
constexpr std::string_view kPseudoPageMarker = storage::kAiReadinessFindingMarker;
constexpr std::chrono::seconds kSiteFileTimeout{30};
constexpr std::size_t kUnguardedMaxRedirects = 5;

// Without the guard a redirect chain is still short and stays on http and https.
net_guard::GuardCheck unguarded_redirect(const base::Url& next,
                                         std::span<const std::string> chain) {
  if (chain.size() > kUnguardedMaxRedirects) return net_guard::GuardError::too_many_redirects();
  if (next.scheme() != "http" && next.scheme() != "https") {
    return net_guard::GuardError::scheme(std::string(next.scheme()));
  }
  return std::nullopt;
}

using Resolver = std::shared_ptr<const net_guard::GuardedResolver>;

http::HttpClientBuilder site_file_client(const Resolver& resolver) {
  const bool guard = resolver != nullptr;
  http::HttpClientBuilder builder;
  builder
      .redirect(http::RedirectPolicy::custom(guard ? net_guard::guarded_redirect_policy
                                                   : unguarded_redirect))
      .timeout(kSiteFileTimeout);
  return http::install_guard_resolver(std::move(builder), guard, resolver);
}

// The guarded client or nothing (with the warning); unguarded, a user agent that is no valid
// header value is left out rather than losing the audit.
std::optional<http::HttpClient> build_client(const Resolver& resolver,
                                             std::string_view user_agent) {
  auto built = site_file_client(resolver).user_agent(std::string(user_agent)).build();
  if (built) return std::move(built).value();
  if (resolver) {
    log_record(
        LogLevel::kWarn, kLogTarget,
        "AI-readiness audit skipped: guarded client unavailable: " + built.error().message());
    return std::nullopt;
  }
  auto fallback = site_file_client(nullptr).build();
  if (fallback) return std::move(fallback).value();
  return std::nullopt;
}

// The guard's refusal of the site's own host: an address in a blocked range, written as such or
// what the name resolves to (as "localhost" does). Such a site was never crawled, and an audit
// would report as missing files that nobody could fetch. A name that does not resolve is no
// refusal: the fetches get no answer, as they do for any dead site, and say so.
std::optional<net_guard::GuardError> refused_site(const base::Url& site_root,
                                                  const net_guard::GuardedResolver& resolver) {
  if (net_guard::GuardCheck refusal = net_guard::check_url_target(site_root)) return refusal;
  if (site_root.host_kind() != base::HostKind::domain) return std::nullopt;
  auto resolved = resolver.resolve(site_root.hostname());
  auto* refusal = std::get_if<net_guard::GuardError>(&resolved);
  if (refusal == nullptr || refusal->kind() != net_guard::GuardError::Kind::kForbiddenAddress) {
    return std::nullopt;
  }
  return std::move(*refusal);
}

// A file that got no answer is neither empty nor missing, so it is not checked; the log says
// why. True when it was fetched.
bool fetched(const ai_readiness::SiteFileFetch& fetch, const base::Url& site_root,
             std::string_view path) {
  if (fetch) return true;
  const std::optional<base::Url> url = site_root.join(path);
  log_warn_with("log.ai_readiness_fetch_failed",
                {{"url", url ? std::string(url->href()) : std::string(path)},
                 {"error", fetch.error().message()}});
  return false;
}

}  // namespace

void run_site_ai_readiness(std::string_view start_url, bool enable_net_guard,
                           std::string_view user_agent, const crawler::SessionSlots& session) {
  const std::optional<base::Url> start = base::Url::parse(start_url);
  if (!start || (start->scheme() != "http" && start->scheme() != "https")) return;
  const std::optional<base::Url> site_root = start->join("/");
  if (!site_root) return;
  Resolver resolver;
  if (enable_net_guard) {
    resolver = std::make_shared<const net_guard::GuardedResolver>();
    if (const std::optional<net_guard::GuardError> refusal = refused_site(*site_root, *resolver)) {
      log_record(LogLevel::kInfo, kLogTarget,
                 "AI-readiness audit skipped: " + refusal->display_text());
      return;
    }
  }
  const std::optional<http::HttpClient> client = build_client(resolver, user_agent);
  if (!client) return;

  const ai_readiness::SiteFileFetch robots_txt =
      ai_readiness::fetch_site_file(*client, *site_root, "/robots.txt");
  const bool robots_fetched = fetched(robots_txt, *site_root, "/robots.txt");
  const ai_readiness::SiteFileFetch llms_txt =
      ai_readiness::fetch_site_file(*client, *site_root, "/llms.txt");
  const bool llms_fetched = fetched(llms_txt, *site_root, "/llms.txt");
  // A site that answered neither fetch (down, or not found by its name) has nothing to audit.
  if (!robots_fetched && !llms_fetched) return;
  std::vector<WarningOutput> findings = ai_readiness::audit_site_ai_readiness(robots_txt, llms_txt);
  log_info_with("log.ai_readiness_complete", {{"count", std::to_string(findings.size())}});
  // Read locks on the database, then the session id, as every writer of the session takes them.
  const auto database = session.database->read();
  const auto session_id = session.session_id->read();
  ai_readiness::store_ai_readiness_findings(std::move(findings), *site_root, *database, *session_id,
                                            kPseudoPageMarker);
}

}  // namespace tarvelin
