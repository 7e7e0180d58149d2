#include "crawl_logic/crawl_run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/descriptor_limit.h"
#include "base/unicode.h"
#include "crawl_logic/crawl_run_crux_key.h"
#include "crawl_logic/database_checkpoint_step.h"
#include "crawl_logic/init_crawl_database.h"
#include "crawl_logic/init_semantic_storage.h"
#include "crawl_logic/no_page_reached.h"
#include "crawl_logic/shortage_stop_reason.h"
#include "crawl_logic/site_ai_readiness_step.h"
#include "quarnel/audit/audit_profile.h"
#include "quarnel/audit/category_filter.h"
#include "quarnel/crawler/factory.h"
#include "quarnel/crawler/robots_cache.h"
#include "quarnel/crawler/session_storage.h"
#include "quarnel/crawler/sitemap_crawl.h"
#include "quarnel/crawler/url_loop.h"
#include "quarnel/field_vitals/crux_request.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/thread_shortage.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/net_guard/url_target.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin {
namespace {

constexpr std::string_view kCruxKeyVariable = "CRUX_API_KEY";
constexpr std::uint64_t kDefaultFieldDataUrls = 50;

CategoryFilter audit_filter(const std::string& configured) {
  const std::optional<AuditProfile> profile = parse_audit_profile(configured);
  if (!profile) {
    log_warn_with("log.invalid_audit_profile",
                  {{"profile", configured}, {"default", audit_profile_name(AuditProfile::kFull)}});
  }
  return CategoryFilter::create(profile.value_or(AuditProfile::kFull));
}

// With the guard on, a refused start URL is only a warning here: the page task refuses the
// page itself, and the site-level AI-readiness step does not run. True when refused.
bool check_start_url(const CrawlConfig& config) {
  if (!config.enable_net_guard) return false;
  const net_guard::GuardCheck refusal = net_guard::guard_url(config.url);
  if (!refusal) return false;
  log_warn_with("log.page_analysis_error",
                {{"url", config.url}, {"error", refusal->display_text()}});
  return true;
}

void log_page_limit(const std::optional<std::uint64_t>& max_pages) {
  if (!max_pages) {
    log_info("log.no_effective_page_limit");
    return;
  }
  log_info_with("log.effective_page_limit_user", {{"limit", std::to_string(*max_pages)}});
}

// The copy every later step reads. The guard keeps field-data requests out of guarded crawls.
CrawlConfig effective_config(const CrawlConfig& config) {
  CrawlConfig effective = config;
  effective.crux_api_key = config.enable_net_guard
                               ? std::nullopt
                               : resolve_crux_api_key(config.crux_api_key, kCruxKeyVariable);
  return effective;
}

// The start URL becomes the crawl's only work: its site's robots.txt and Crawl-delay are in
// the cache before the first dispatch. The loop follows its chain of redirects.
void seed_url_loop(crawler::CrawlerState& state, const std::string& start_url,
                   std::string base_domain) {
  state.start_chain.emplace(start_url, base_domain);
  state.base_domain->put(std::move(base_domain));
  crawler::fetch_robots(*state.robots_cache, start_url);
  state.url_stack->write()->push_back(start_url);
}

CrawlRunResult<void> crawl_from_start(crawler::RequestCrawler& crawler,
                                      const std::string& start_url,
                                      const crawler::UrlLoopSeams& seams) {
  http::HttpResult<http::HttpClient> client = crawler.guard_setup_error();
  if (!client) return CrawlRunError{client.error().message()};
  log_info_with("log.fetching_url", {{"url", start_url}});
  std::optional<std::string> base_domain = url_host_port(start_url);
  if (!base_domain) return CrawlRunError{"Invalid URL"};
  log_info_with("log.extracted_domain", {{"domain", *base_domain}});
  seed_url_loop(crawler.state(), start_url, std::move(*base_domain));
  crawler::process_url_stack(crawler, std::move(*client), seams);
  return {};
}

// A start URL of a local file crawls that file alone, with "localhost" as its site.
CrawlRunResult<void> crawl_from_start(crawler::BrowserCrawler& crawler,
                                      const std::string& start_url,
                                      const crawler::UrlLoopSeams& seams) {
  auto log_browser = [](const std::string& message) {
    log_record(LogLevel::kInfo, crawler::kBrowserCrawlerLogTarget, message);
  };
  log_browser("BrowserCrawler: Attempting to extract domain from " + start_url);
  std::string base_domain = "localhost";
  if (start_url.starts_with("file://")) {
    log_browser("File URL detected: " + start_url);
  } else {
    std::optional<std::string> host_port = url_host_port(start_url);
    if (!host_port) return CrawlRunError{"Invalid URL"};
    log_browser("Extracted domain: " + *host_port);
    base_domain = std::move(*host_port);
  }
  seed_url_loop(crawler.state, start_url, std::move(base_domain));
  crawler::process_url_stack(crawler, std::string(crawler.state.analyzer_settings->user_agent),
                             seams);
  return {};
}

// Sitemap mode: the configuration asks for it, or the start URL, lower-cased as a whole (query
// and fragment included), ends with ".xml".
bool sitemap_mode(const CrawlConfig& effective) {
  if (effective.is_sitemap) return true;
  if (!base::to_lower(effective.url).ends_with(".xml")) return false;
  log_info("log.auto_detected_sitemap");
  return true;
}

// Either crawler kind: the sitemap crawl queues the sitemap's pages and runs the kind's loop.
template <typename Kind>
CrawlRunResult<void> crawl_from_sitemap(Kind& crawler, const std::string& start_url) {
  crawler::SitemapResult<void> crawled = crawler::crawl_sitemap(crawler, start_url);
  if (!crawled) return CrawlRunError{std::move(crawled).error().message};
  return {};
}

// The crawl proper, from a sitemap or from the start URL, with either crawler kind.
CrawlRunResult<void> crawl_site(crawler::AnyCrawler& crawler, const CrawlConfig& effective,
                                bool from_sitemap, const CrawlRunSeams& seams) {
  crawler::UrlLoopSeams loop_seams;
  loop_seams.start_worker = seams.start_worker;
  return std::visit(
      [&](auto& kind) {
        return from_sitemap ? crawl_from_sitemap(kind, effective.url)
                            : crawl_from_start(kind, effective.url, loop_seams);
      },
      crawler);
}

// The steps that look at the whole site once the crawl is over, whatever its outcome.
void run_site_steps(const CategoryFilter& filter, const CrawlConfig& effective,
                    bool start_url_refused, const crawler::CrawlerState& state,
                    const CrawlRunSeams& seams) {
  if (!start_url_refused && filter.is_enabled(Category::kAiReadiness)) {
    run_site_ai_readiness(effective.url, effective.enable_net_guard, effective.user_agent,
                          state.session);
  }
  if (!filter.is_enabled(Category::kWebVitals)) return;
  if (!effective.crux_api_key) {
    log_info("log.field_vitals_no_key");
    return;
  }
  collect_field_vitals(*effective.crux_api_key, parse_form_factor(effective.device),
                       effective.crux_max_urls.value_or(kDefaultFieldDataUrls), effective.url,
                       state.session, seams.field_data);
}

// The crawl's settings are shared read-only by its pages, so they are replaced whole, before
// any page task holds them.
void use_provider_context(crawler::CrawlerState& state, const SendContext& context) {
  AnalyzerSettings settings = *state.analyzer_settings;
  settings.provider_context = context;
  state.analyzer_settings = std::make_shared<const AnalyzerSettings>(std::move(settings));
}

void close_session(crawler::CrawlerState& state) {
  const storage::DbStatus closed = crawler::finalize_session_storage(
      state.session, [&state] { return static_cast<std::size_t>(state.stored_pages->load()); });
  if (!closed) log_warn_with("log.database_finalize_failed", {{"error", closed.error().message()}});
}

}  // namespace

CrawlRunResult<std::string> run_crawl(const CrawlConfig& config,
                                      std::optional<std::string_view> job_id,
                                      const CrawlRunSeams& seams) {
  const CategoryFilter filter = audit_filter(config.audit_profile);
  const bool start_url_refused = check_start_url(config);
  log_page_limit(config.max_pages);
  const CrawlConfig effective = effective_config(config);

  // Open connections grow with the request slots and the hosts a site links to; the crawler's
  // connection pool sizes itself to the limit it finds.
  base::raise_descriptor_limit();
  http::DescriptorBudget::process().begin_afresh();
  http::ThreadShortage::process().begin_afresh();
  log_info_with("log.about_to_create_crawler", {{"type", "database_storage"}});
  crawler::AnyCrawler crawler = crawler::create_crawler(effective, filter);
  crawler::CrawlerState& state = std::visit(
      [](auto& kind) -> crawler::CrawlerState& { return crawler::crawler_state_of(kind); },
      crawler);
  use_provider_context(state, seams.providers);
  log_info("log.crawler_created");
  log_info_with("log.starting_crawl", {{"url", effective.url}});

  const std::string db_path = effective.db_path.value_or(kDefaultDbPath);
  if (CrawlRunResult<void> opened = init_crawl_database(state, effective.url, db_path, job_id);
      !opened) {
    return std::move(opened).error();
  }
  if (effective.enable_semantic_analysis) {
    init_semantic_storage(effective.model_path, db_path, state, seams.model_store);
  }

  const bool from_sitemap = sitemap_mode(effective);
  CrawlRunResult<void> crawled = crawl_site(crawler, effective, from_sitemap, seams);
  checkpoint_crawl_database(state.session);
  // After a shortage the site's own files could not be fetched either: the steps would store
  // findings of files they never saw.
  if (!state.shortage_watch.seen()) {
    run_site_steps(filter, effective, start_url_refused, state, seams);
  }
  close_session(state);

  // Pages went unfetched, whatever else the crawl stored: it has not completed.
  if (state.shortage_watch.seen()) {
    CrawlRunError shortage{
        state.shortage_watch.descriptors_seen()
            ? shortage_stop_reason(http::DescriptorBudget::process().last_shortage(),
                                   state.unfetched->load(), state.not_stored->load())
            : thread_shortage_stop_reason(http::ThreadShortage::process().last_error(),
                                          state.unfetched->load(), state.not_stored->load())};
    log_error_with("log.crawl_error", {{"error", shortage.message}});
    return shortage;
  }
  if (!crawled) {
    log_error_with("log.crawl_error", {{"error", crawled.error().message}});
    return std::move(crawled).error();
  }
  // A crawl that stored no page of its site has failed, whatever ran without error: nothing of
  // the site is in the database to report on.
  if (std::optional<CrawlRunError> nothing =
          no_page_reached(state, effective.url, from_sitemap, db_path)) {
    log_error_with("log.crawl_error", {{"error", nothing->message}});
    return std::move(*nothing);
  }
  std::string session_id = state.session.session_id->get().value_or(std::string());
  log_info_with("log.crawl_completed_with_id", {{"crawl_id", session_id}});
  log_info_with("log.database_location", {{"path", db_path}});
  return session_id;
}

}  // namespace tarvelin
