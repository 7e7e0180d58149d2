// The page task of the URL loop (`process_url`), written once for every crawler kind: only
// the fetch comes from the kind.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "quarnel/crawler/factory.h"
#include "quarnel/crawler/per_url_task.h"

namespace tarvelin::crawler {

// Guard, site test (external links get their HEAD check and row), robots.txt, HEAD, base
// domain, the kind's fetch, the duplicate-content check, the analysis and the storage of the
// page. Each failure is logged as the task says and either ends the task without a page or is
// returned as its failure.
template <Crawler C>
PageTaskOutcome process_url(PageTaskInput input, typename C::FetchHandle crawler_value) {
  HeadStep head = check_page_head(input);
  if (const auto* none = std::get_if<NoPage>(&head)) {
    PageTaskDone done;
    done.forbidden_by_robots = none->forbidden_by_robots;
    done.checked_redirect = none->checked_redirect;
    return done;
  }
  if (auto* error = std::get_if<PageTaskError>(&head)) return std::move(*error);

  std::optional<AnalysisBudget::Share> share =
      take_declared_share(input, *std::get_if<SitePageHead>(&head));
  FetchResult fetched = C::fetch_page(std::move(crawler_value), input.url);
  FetchStep page =
      accept_fetched_page(input, std::move(*std::get_if<SitePageHead>(&head)), std::move(fetched));
  if (std::holds_alternative<NoPage>(page)) return PageTaskDone{};
  if (auto* error = std::get_if<PageTaskError>(&page)) return std::move(*error);
  return analyse_site_page(input, std::move(*std::get_if<FetchedSitePage>(&page)),
                           std::move(share));
}

}  // namespace tarvelin::crawler
