/*
 * Decides which pages the index lists and turns the collected summaries, keywords and findings
 * into the values its template reads. Totals and the top list are computed while the summaries are
 * still in page order; only then are they sorted by depth and moved into a sequence. The short
 * lists are built as JSON at once, while the sequences own their vectors and build an item when
 * asked.
 */
#include "quarnel/output/generators/html_index.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>

#include "base/url.h"

namespace tarvelin::output {
namespace {

using base::tmpl::Json;

constexpr std::size_t kTopPageCount = 10;

std::string_view without_www(std::string_view host) {
  if (host.size() >= 4 && host.starts_with("www.")) host.remove_prefix(4);
  return host;
}

Json summary_json(const PageSummary& summary) {
  Json object = Json::object();
  object["url"] = summary.url;
  object["filename"] = summary.filename;
  object["issues"] = summary.issues;
  return object;
}

// Owns the summaries, so they live as long as the context that shares this object. An index must
// be below size(), as item() does not check it.
class SummaryList : public base::tmpl::Sequence {
 public:
  explicit SummaryList(std::vector<PageSummary> summaries) : summaries_(std::move(summaries)) {}
  std::size_t size() const override { return summaries_.size(); }
  Json item(std::size_t index) const override { return summary_json(summaries_[index]); }

 private:
  std::vector<PageSummary> summaries_;
};

class KeywordList : public base::tmpl::Sequence {
 public:
  explicit KeywordList(std::vector<KeywordScore> keywords) : keywords_(std::move(keywords)) {}
  std::size_t size() const override { return keywords_.size(); }
  Json item(std::size_t index) const override {
    Json object = Json::object();
    object["keyword"] = keywords_[index].keyword;
    object["score"] = keywords_[index].score;
    return object;
  }

 private:
  std::vector<KeywordScore> keywords_;
};

}  // namespace

bool is_site_page(const std::optional<std::string>& site_host, std::string_view page_url) {
  if (!site_host) return true;
  const std::string_view site = without_www(*site_host);
  const std::optional<base::Url> url = base::Url::parse(page_url);
  if (!url || !url->has_host()) return false;
  const std::string_view host = without_www(url->hostname());
  if (host == site) return true;
  // The size test keeps the index below from underflowing, and the dot test demands a whole label.
  // For the site "a.org", "blog.a.org" has its dot at 10 - 5 - 1 = 4 and belongs; "xa.org" has an
  // x at 0 and does not.
  return host.size() > site.size() && host.ends_with(site) &&
         host[host.size() - site.size() - 1] == '.';
}

bool compare_url_depth(std::string_view a, std::string_view b) {
  // A trailing slash adds a level: "/a/" has two slashes and sorts after "/b", which has one.
  const auto slashes_a = std::count(a.begin(), a.end(), '/');
  const auto slashes_b = std::count(b.begin(), b.end(), '/');
  if (slashes_a != slashes_b) return slashes_a < slashes_b;
  return a < b;
}

base::tmpl::TemplateContext build_index_context(std::string date, std::uint64_t total_pages,
                                                std::vector<PageSummary> summaries,
                                                std::vector<KeywordScore> keywords,
                                                const std::vector<SiteFindingSummary>& findings) {
  std::uint64_t total_issues = 0;
  for (const PageSummary& summary : summaries) total_issues += summary.issues;

  // Indices are sorted instead of the summaries, which keep their page order. The stable sort then
  // leaves pages with equal counts in that order: issue counts 2, 7, 2 give the indices 1, 0, 2.
  std::vector<std::size_t> by_issues(summaries.size());
  std::iota(by_issues.begin(), by_issues.end(), std::size_t{0});
  std::stable_sort(by_issues.begin(), by_issues.end(), [&](std::size_t a, std::size_t b) {
    return summaries[a].issues > summaries[b].issues;
  });
  Json top_pages = Json::array();
  for (std::size_t i = 0; i < by_issues.size() && i < kTopPageCount; ++i) {
    top_pages.push_back(summary_json(summaries[by_issues[i]]));
  }
  // Must follow the top list: by_issues refers to the old positions, which this sort changes.
  std::stable_sort(
      summaries.begin(), summaries.end(),
      [](const PageSummary& a, const PageSummary& b) { return compare_url_depth(a.url, b.url); });

  base::tmpl::TemplateContext context;
  context.set("date", std::move(date));
  context.set("total_pages", total_pages);
  context.set("total_issues", total_issues);
  // The two figures can cover different pages. Two summaries with 3 and 5 issues and a total of 4
  // pages give 8 / 4 = 2.0; no pages give 0.0 instead of a division by zero.
  context.set("avg_issues", total_pages == 0 ? 0.0
                                             : static_cast<double>(total_issues) /
                                                   static_cast<double>(total_pages));
  context.set("top_pages", std::move(top_pages));
  context.set_sequence("sorted_pages", std::make_shared<SummaryList>(std::move(summaries)));
  context.set_sequence("keyword_analysis", std::make_shared<KeywordList>(std::move(keywords)));
  if (!findings.empty()) {
    Json list = Json::array();
    for (const SiteFindingSummary& finding : findings) {
      Json object = Json::object();
      object["kind"] = finding.kind;
      object["url"] = finding.url;
      object["filename"] = finding.filename;
      object["issues"] = finding.issues;
      object["messages"] = finding.messages;
      list.push_back(std::move(object));
    }
    context.set("site_findings", std::move(list));
  }
  return context;
}

}  // namespace tarvelin::output
