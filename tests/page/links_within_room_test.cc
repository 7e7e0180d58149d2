// The page's links, resources and link records are built within the room their sections of the
// stored result have, and only counted past it: what the page then stores, and what it counts
// as left out, is exactly what fitting the whole lists gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/link_analyzer.h"
#include "quarnel/extraction/page_resources.h"
#include "quarnel/issues/issue_sink.h"
#include "quarnel/page/page_analyzer.h"
#include "quarnel/page/section_fitting.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/section_sink.h"
#include "support/offline_certificate.h"

namespace tarvelin {
namespace {

using base::Url;
using base::html::Document;
using ::testing::Contains;
using ::testing::Pair;

constexpr std::string_view kSite = "https://example.com";

// Links met once and again, inside and outside the site, short and long, written with
// fragments, quotes and backslashes that cleaning removes, between style sheets, scripts and
// images, and click handlers whose targets the anchors share.
std::string mixed_page() {
  std::string html = "<head><link rel=stylesheet href=/s.css><script src=/a.js></script></head>";
  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i);
    html += "<a href='/p" + n + "'>Page " + n + "</a>";
    html += "<a href='https://other.org/q" + std::to_string(i % 7) + "#" + n + "'>Other</a>";
    html +=
        "<a href='/p" + std::to_string(i / 2) + "#x'>" + (i % 3 == 0 ? "Again" : "Page") + "</a>";
    html += "<img src='/i" + n + ".png'><img src='/i" + n + ".png'>";
    if (i % 5 == 0) {
      html += "<a href='\\\"/" + std::string(300 + i, 'l') + "\\\"'>long</a>";
      html += "<script src='/" + std::string(200, 's') + n + ".js'></script>";
      html += "<button onclick=\"location='/p" + n + "'\">Go</button>";
    }
  }
  return html;
}

// Relative links, each met twice, under the <base href> `base` when it is not empty.
std::string relative_links_page(std::size_t links, std::string_view base) {
  std::string html = "<head>";
  if (!base.empty()) html += "<base href='" + std::string(base) + "'>";
  html += "</head><body>";
  for (std::size_t i = 0; i < links; ++i) {
    html += "<a href=p" + std::to_string(i) + ">x</a><a href=p" + std::to_string(i / 2) + ">x</a>";
  }
  return html;
}

// The room of the whole stored result of a page of `page_bytes` bytes.
std::uint64_t whole_room(std::size_t page_bytes) {
  return (1u << 20) + 4 * std::uint64_t{page_bytes};
}

// Fits the sections the way the page analysis does.
struct FittedSections final : SectionSink {
  explicit FittedSections(OutputBudget& budget) : budget(budget) {}
  void put(CssAnalysis) override {}
  void put(StructuredDataAnalysis) override {}
  void put(JavaScriptAnalysis) override {}
  void put(AccessibilityResult) override {}
  void put(std::vector<LinkInfo> records, std::size_t not_built) override {
    fit_link_records(budget, records, not_built);
    links = std::move(records);
  }
  OutputBudget& budget;
  std::vector<LinkInfo> links;
};

struct Fitted {
  PageResources resources;
  std::vector<LinkInfo> links;
  std::vector<std::string> issue_keys;
};

// The resources and link records of `html`, fitted to `budget`: built within the room the
// budget leaves them, or, with `whole`, built whole and fitted afterwards.
Fitted fit(std::string_view html, std::string_view page, OutputBudget& budget, bool whole) {
  const Document document = Document::parse(html);
  const PageFacts facts(document, whole ? nullptr : &budget);
  const Url page_url = *Url::parse(page);
  Fitted fitted;
  extract_page_resources(fitted.resources, *Url::parse(kSite), page_url, facts);
  fit_resources(budget, fitted.resources);
  LinkAnalyzer links;
  std::vector<WarningOutput> issues;
  IssueList sink(issues);
  links.check(facts, page_url, sink);
  FittedSections sections(budget);
  links.hand_over(sections);
  fitted.links = std::move(sections.links);
  for (const WarningOutput& issue : issues) fitted.issue_keys.push_back(issue.key.value_or(""));
  return fitted;
}

void expect_same(const Fitted& within, const Fitted& whole) {
  EXPECT_EQ(within.resources.internal_links, whole.resources.internal_links);
  EXPECT_EQ(within.resources.external_links, whole.resources.external_links);
  EXPECT_EQ(within.resources.stylesheets, whole.resources.stylesheets);
  EXPECT_EQ(within.resources.scripts, whole.resources.scripts);
  EXPECT_EQ(within.resources.images, whole.resources.images);
  EXPECT_EQ(within.links, whole.links);
  // Every link is still checked, recorded or not.
  EXPECT_EQ(within.issue_keys, whole.issue_keys);
}

// The room the budget leaves the page's lists, swept from none to the whole result's, finely
// where the lists of the smaller page are cut: each list is cut at many places, and the
// de-duplicated lists past their room count each text once.
TEST(LinksWithinRoom, StoreWhatFittingTheWholeListsStores) {
  struct Page {
    const char* name;
    std::string html;
    std::string url;
  };
  const Page pages[] = {
      {"Mixed", mixed_page(), "https://example.com/dir/page.html"},
      {"LongBase", relative_links_page(150, "/" + std::string(1000, 'b') + "/"),
       "https://example.com/dir/page.html"},
      {"LongPageUrl", relative_links_page(150, ""),
       "https://example.com/" + std::string(1000, 'u') + "/page.html"},
  };
  for (const Page& page : pages) {
    const std::uint64_t all = whole_room(page.html.size());
    std::vector<std::uint64_t> rooms;
    for (std::uint64_t k = 0; k <= 64; ++k) rooms.push_back(k * 509);
    for (std::uint64_t k = 1; k <= 16; ++k) rooms.push_back(all * k / 16);
    std::size_t cut_lists = 0;
    for (const std::uint64_t room : rooms) {
      SCOPED_TRACE(std::string(page.name) + " with room " + std::to_string(room));
      OutputBudget within(page.html.size());
      OutputBudget whole(page.html.size());
      within.charge(all - room);
      whole.charge(all - room);
      const Fitted built = fit(page.html, page.url, within, false);
      const Fitted fitted = fit(page.html, page.url, whole, true);
      expect_same(built, fitted);
      EXPECT_EQ(within.left_out(), whole.left_out());
      for (std::size_t section = 0; section < kOutputSections; ++section) {
        EXPECT_EQ(within.room(OutputSection(section)), whole.room(OutputSection(section)));
      }
      cut_lists += whole.left_out().size();
    }
    // The sweep did cut the lists.
    EXPECT_GT(cut_lists, 20u) << page.name;
  }
}

// The lists a page's links start from are kept, and their texts are not added again.
TEST(LinksWithinRoom, ListsAlreadyHeldStayFirst) {
  const std::string html = mixed_page();
  for (const std::uint64_t room : {std::uint64_t{0}, std::uint64_t{3000}, std::uint64_t{1} << 30}) {
    SCOPED_TRACE(room);
    OutputBudget within(0);
    OutputBudget whole(0);
    within.charge(whole_room(0) - std::min(room, whole_room(0)));
    whole.charge(whole_room(0) - std::min(room, whole_room(0)));
    const Document document = Document::parse(html);
    const Url page_url = *Url::parse("https://example.com/dir/page.html");
    const std::vector<std::string> held = {"https://example.com/p3", "https://example.com/held"};
    PageResources built;
    built.internal_links = held;
    extract_page_resources(built, *Url::parse(kSite), page_url, PageFacts(document, &within));
    fit_resources(within, built);
    PageResources fitted;
    fitted.internal_links = held;
    extract_page_resources(fitted, *Url::parse(kSite), page_url, PageFacts(document));
    fit_resources(whole, fitted);
    EXPECT_EQ(built.internal_links, fitted.internal_links);
    EXPECT_EQ(within.left_out(), whole.left_out());
  }
}

// The pages of many relative links under a long base, or on a page whose own URL is long,
// analysed whole: the links, resources and records the page stores are the first of the whole
// lists, and the rest are counted as left out.
TEST(LinksWithinRoom, PagesOfLongUrlsStoreTheFirstLinksAndCountTheRest) {
  constexpr std::size_t kLinks = 2000;
  const std::string long_path = "/" + std::string(4000, 'p') + "/";
  struct Page {
    const char* name;
    std::string url;
    std::string base;  // the <base href>, if any
  };
  const Page pages[] = {{"LongBase", "https://example.com/", long_path},
                        {"LongPageUrl", "https://example.com" + long_path, ""}};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    std::string html = "<head><title>Links</title>";
    if (!page.base.empty()) html += "<base href=\"" + page.base + "\">";
    html += "</head><body>";
    for (std::size_t i = 0; i < kLinks; ++i) html += "<a href=p" + std::to_string(i) + ">x</a>";
    html += "</body>";

    auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
    settings->disable_external_links = true;
    auto analyzer = PageAnalyzer::create(page.url, kSite, true, true, "utf-8", settings);
    ASSERT_TRUE(analyzer.ok());
    analyzer->check_certificate = offline_certificate_check;
    ASSERT_TRUE(analyze_page_content(*analyzer, html, {}));

    const std::vector<std::string>& stored = analyzer->resources.internal_links;
    ASSERT_GT(stored.size(), 10u);
    ASSERT_LT(stored.size(), kLinks);
    for (std::size_t i = 0; i < stored.size(); ++i) {
      ASSERT_EQ(stored[i], "https://example.com" + long_path + "p" + std::to_string(i));
    }
    ASSERT_TRUE(analyzer->link_analysis);
    const std::vector<LinkInfo>& records = *analyzer->link_analysis;
    ASSERT_GT(records.size(), 0u);
    ASSERT_LT(records.size(), kLinks);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const std::string url = "https://example.com" + long_path + "p" + std::to_string(i);
      ASSERT_EQ(records[i], (LinkInfo{url, "x", true, false}));
    }
    const auto& left_out = analyzer->output_budget.left_out();
    EXPECT_THAT(left_out, Contains(Pair("internal_links", kLinks - stored.size())));
    EXPECT_THAT(left_out, Contains(Pair("link_analysis", kLinks - records.size())));
  }
}

}  // namespace
}  // namespace tarvelin
