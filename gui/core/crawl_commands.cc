/*
 * Handles the crawl command: picks the address, cleans and checks it, stores it in the effective
 * configuration and hands that configuration to a crawl thread. An address that fails the check
 * only draws a warning.
 */
#include "core/crawl_commands.h"

#include "core/shown_text.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

void CrawlCommands::RunCrawl(const std::string& rest) {
  const std::string url = rest.empty() ? config_.effective().url : rest;
  if (url.empty()) {
    printer_.print(ConsoleMessage()
                       .error("No URL provided for crawl command and no URL set in config\n")
                       .plain("Usage: ")
                       .command("crawl <url>")
                       .plain(" or ")
                       .command("set url <url>")
                       .plain(" then ")
                       .command("crawl")
                       .plain("\nExample: crawl https://example.com\n\n"));
    return;
  }
  Start(url);
}

void CrawlCommands::Start(const std::string& typed) {
  // Cleaned first, so the check, the stored URL and the start line all use the same text.
  const std::string url = ShownLine(typed);
  if (!IsHttpUrl(url)) {
    printer_.print(
        ConsoleMessage()
            .colored("Warning: The provided input doesn't look like a valid URL\n", kExampleColor)
            .plain("URLs should start with http:// or https://\n")
            .plain("Attempting to crawl anyway...\n\n"));
  }
  // Must come before StartCrawl, which gets the address only through this configuration. A later
  // bare "crawl" also finds it here.
  config_.effective().url = url;
  printer_.print(ConsoleMessage().plain("Starting crawl for: ").plain(url).plain("\n"));
  StartCrawl(threads_, config_.effective(), active_session_);
}

}  // namespace tarvelin::gui
