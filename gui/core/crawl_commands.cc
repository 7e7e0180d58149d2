#include "core/crawl_commands.h"

#include "core/shown_text.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

void CrawlCommands::RunCrawl(const std::string& rest) {
  const std::string url = rest.empty() ? config_.effective().url : rest;
  if (url.empty()) {
    printer_.error("No URL provided for crawl command and no URL set in config\n");
    printer_.plain("Usage: ");
    printer_.command("crawl <url>");
    printer_.plain(" or ");
    printer_.command("set url <url>");
    printer_.plain(" then ");
    printer_.command("crawl");
    printer_.plain("\nExample: crawl https://example.com\n\n");
    return;
  }
  Start(url);
}

void CrawlCommands::Start(const std::string& typed) {
  const std::string url = ShownLine(typed);
  if (!IsHttpUrl(url)) {
    printer_.colored("Warning: The provided input doesn't look like a valid URL\n", kExampleColor);
    printer_.plain("URLs should start with http:// or https://\n");
    printer_.plain("Attempting to crawl anyway...\n\n");
  }
  config_.effective().url = url;
  printer_.plain("Starting crawl for: ");
  printer_.plain(url);
  printer_.plain("\n");
  StartCrawl(threads_, config_.effective(), active_session_);
}

}  // namespace tarvelin::gui
