/*
 * Turns a crawl's configuration into a crawler and logs some of its settings and the kind picked
 * at info level. The browser kind is built around a fresh state and then has its robots setting
 * applied here; the request kind is built in place inside the variant from the configuration and
 * the seams, with no further step here.
 */
#include "quarnel/crawler/factory.h"

#include <string>

#include "quarnel/log/log_facade.h"

namespace tarvelin::crawler {
namespace {

constexpr std::string_view kLogTarget = "tarvelin_lib::quarnel::crawler::factory";

void log_plain(const std::string& message) {
  if (log_enabled(LogLevel::kInfo)) log_record(LogLevel::kInfo, kLogTarget, message);
}

const char* word(bool flag) { return flag ? "true" : "false"; }

}  // namespace

AnyCrawler create_crawler(const CrawlConfig& config, CategoryFilter category_filter,
                          const RequestCrawlerSeams& seams) {
  // Checked here as well as in log_plain, so the long message is not built when info logging is
  // off.
  if (log_enabled(LogLevel::kInfo)) {
    log_plain(std::string("Creating crawler with is_spa=") + word(config.spa) +
              ", disable_external_links=" + word(config.disable_external_links) +
              ", use_anthropic_analyzer=" + word(config.use_anthropic) +
              ", use_deepseek_analyzer=" + word(config.use_deepseek) + ", use_openai_analyzer=" +
              word(config.use_openai) + ", use_gemini_analyzer=" + word(config.use_gemini) +
              ", user_agent=" + config.user_agent);
  }
  if (config.spa) {
    log_plain("Using BrowserCrawler");
    BrowserCrawler crawler{CrawlerState(config, category_filter)};
    apply_ignore_robots(crawler.state, config.ignore_robots);
    return crawler;
  }
  log_plain("Using RequestCrawler");
  return AnyCrawler(std::in_place_type<RequestCrawler>, config, category_filter, seams);
}

}  // namespace tarvelin::crawler
