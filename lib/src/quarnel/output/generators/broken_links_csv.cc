#include "quarnel/output/generators/broken_links_csv.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/text_hash.h"
#include "quarnel/output/generators/crawled_targets.h"
#include "quarnel/output/generators/csv_columns.h"
#include "quarnel/output/generators/csv_report.h"
#include "quarnel/output/generators/stored_json.h"
#include "quarnel/output/output_file.h"
#include "quarnel/utils/redirect_chain.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin::output {

namespace {

constexpr std::int32_t kFirstErrorPage = 400;

struct LinkInfo {
  std::string url;
  std::string anchor_text;
};

namespace walk = json_walk;

// All four stored fields must be there with their types; only url and anchor text are used.
std::optional<LinkInfo> read_link(std::string_view text, std::size_t pos) {
  if (walk::kind_at(text, pos) != JsonKind::kObject) return std::nullopt;
  std::optional<std::string> url;
  std::optional<std::string> anchor;
  bool internal = false;
  bool file = false;
  walk::for_each_member(text, pos, [&](std::string_view name, std::size_t value) {
    const JsonKind kind = walk::kind_at(text, value);
    const bool boolean = kind == JsonKind::kTrue || kind == JsonKind::kFalse;
    if (name == "url") url = walk::string_value(text, value);
    if (name == "anchor_text") anchor = walk::string_value(text, value);
    if (name == "is_internal") internal = boolean;
    if (name == "is_file") file = boolean;
    return walk::kSkipped;
  });
  if (!url || !anchor || !internal || !file) return std::nullopt;
  return LinkInfo{std::move(*url), std::move(*anchor)};
}

// One row: a broken link and the page that holds it.
struct BrokenLink {
  std::string_view page_url;
  const LinkInfo& link;
  const CrawledTarget& target;
};

// The status where the link's chain ends, and the redirects that led there; or where a chain
// that never ends went round or on.
std::string issue_text(const CrawledTarget& target) {
  using End = CrawledTarget::End;
  if (target.end == End::kLoop) return "Redirect loop at " + std::string(target.url);
  if (target.end == End::kTooLong) {
    return "More than " + std::to_string(kLongestRedirectChain) + " redirects, the last to " +
           std::string(target.url);
  }
  std::string text = "HTTP Error " + std::to_string(target.status);
  if (target.redirects == 1) text += " after a redirect to ";
  if (target.redirects > 1) text += " after " + std::to_string(target.redirects) + " redirects to ";
  if (target.redirects > 0) text += target.url;
  return text;
}

constexpr CsvColumn<BrokenLink> kColumns[] = {
    {"Page URL", [](const BrokenLink& row) { return csv_escape(row.page_url); }},
    {"Broken Link URL", [](const BrokenLink& row) { return csv_escape(row.link.url); }},
    {"Anchor Text", [](const BrokenLink& row) { return csv_escape(row.link.anchor_text); }},
    {"Status Code", [](const BrokenLink& row) { return std::to_string(row.target.status); }},
    {"Issue", [](const BrokenLink& row) { return csv_escape(issue_text(row.target)); }},
};

using UrlSet = std::unordered_set<std::string, base::TextHash, std::equal_to<>>;

// Whether a visitor sees the page's links. An error page's are its template's: a visitor of the
// site never follows them, and a template linking a missing page would give a row for every
// missing URL the crawl met. A redirect answer's body is no page at all: a browser goes on to
// its target without showing it.
bool links_seen_by_visitors(const storage::PageRecord& page) {
  return page.status_code < kFirstErrorPage &&
         !is_redirect_answer(page.status_code, page.redirected_to);
}

// Writes the rows of one page: a row for each of its link records whose target is broken, in
// record order; then one for each link of the page's whole list that no record holds (the
// records stop where the page's stored room ends), without anchor text.
class PageRows {
 public:
  PageRows(const CrawledTargets& targets, OutputFile& file, std::string_view page_url)
      : targets_(targets), file_(file), page_url_(page_url) {}

  void add_records(std::string_view analysis) {
    if (walk::kind_at(analysis, 0) != JsonKind::kObject) return;
    const auto links = walk::find_member(analysis, 0, "link_analysis");
    if (!links || walk::kind_at(analysis, *links) != JsonKind::kArray) return;
    walk::for_each_element(analysis, *links, [&](std::size_t element) {
      if (const auto link = read_link(analysis, element)) {
        recorded_.emplace(strip_fragment(link->url));
        write_if_broken(*link);
      }
      return walk::kSkipped;
    });
  }

  void add_unrecorded(std::string_view outgoing) {
    if (walk::kind_at(outgoing, 0) != JsonKind::kArray) return;
    walk::for_each_element(outgoing, 0, [&](std::size_t element) {
      std::optional<std::string> url = walk::string_value(outgoing, element);
      if (url && !recorded_.contains(strip_fragment(*url))) {
        write_if_broken(LinkInfo{std::move(*url), {}});
      }
      return walk::kSkipped;
    });
  }

 private:
  void write_if_broken(const LinkInfo& link) {
    const std::optional<CrawledTarget> target = targets_.find(link.url);
    if (target && target->broken() && file_.ok()) {
      file_.write(csv_record_line<BrokenLink>(kColumns, {page_url_, link, *target}));
    }
  }

  const CrawledTargets& targets_;
  OutputFile& file_;
  std::string_view page_url_;
  UrlSet recorded_;  // the records' links as the crawler fetched them
};

}  // namespace

OutputStatus write_broken_links_csv(const SessionPages& pages, const std::string& path) {
  OutputFile file(path);
  if (!file.ok()) return file.close();
  CrawledTargets targets;
  auto pass = pages.for_each_row([&](const storage::PageRecord& page) {
    targets.add(page.url, page.status_code, page.redirected_to);
    return OutputStatus::success();
  });
  if (!pass) return pass;

  file.write(csv_header_line<BrokenLink>(kColumns));
  pass = pages.for_each([&](const PageWithOutputs& entry) {
    if (!links_seen_by_visitors(entry.page)) return file.status();
    PageRows rows(targets, file, entry.page.url);
    for (const auto& output : entry.outputs) {
      if (output.analyzer_name != "complete_analysis") continue;
      if (const auto analysis = CanonicalJson::read(output.output_data)) {
        rows.add_records(analysis->text());
      }
    }
    if (entry.page.outgoing_links) {
      if (const auto outgoing = CanonicalJson::read(*entry.page.outgoing_links)) {
        rows.add_unrecorded(outgoing->text());
      }
    }
    return file.status();
  });
  if (!pass) return pass;
  return file.close();
}

}  // namespace tarvelin::output
