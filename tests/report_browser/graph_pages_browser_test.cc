// The two graph pages as a person sees them: exported from a crawl database and opened in
// headless Chromium. Opened alone, without the D3 copy the export writes beside them, they take
// the pinned file from the network, whose request is answered here from the npm copy that
// scripts/install-deps fetches; the drawn nodes, the alert and filter texts and hostile titles
// shown as text are checked in the live page, and a D3 file that differs from the pinned one
// must not run at all. Opened from the export's folder with no network at all, they draw from
// their own copy, and without it they say why nothing is drawn. Screenshots land in the build
// folder's "screenshots".
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "output/output_fixture.h"
#include "quarnel/output/d3_library.h"
#include "quarnel/output/report_outputs.h"
#include "quarnel/semantic/vector_storage.h"
#include "support/headless_chromium.h"
#include "support/intercepting_browser.h"
#include "support/temp_dir.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

constexpr const char* kD3Address = "https://cdn.jsdelivr.net/npm/d3@7.9.0/dist/d3.min.js";
constexpr const char* kHostileTitle =
    "<img src=x onerror=\"document.body.setAttribute('data-xss','1')\"> Home & Garden";

// 3,000 pages that link as a binary tree (page i to pages 2i+1 and 2i+2) from a home page with
// a hostile title; pages 100 to 119 lie under /blog/ and every 50th page is missing (404).
constexpr const char* kSiteSql = R"sql(
INSERT INTO crawl_metadata (crawl_session_id, start_url, start_time, end_time, total_pages,
  app_version, crawl_config) VALUES ('big', 'https://site.example/', '2024-07-01T00:00:00+00:00',
  NULL, 3000, '1', '{}');
CREATE TEMP TABLE u AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999)
  SELECT i, CASE WHEN i = 0 THEN 'https://site.example/'
                 WHEN i BETWEEN 100 AND 119 THEN 'https://site.example/blog/post-' || i
                 ELSE 'https://site.example/p' || i END AS url FROM n;
INSERT INTO pages (id, url, html_content, request_headers, response_headers, status_code,
  crawl_timestamp, crawl_config, app_version, crawl_session_id)
  SELECT 1000 + i, url, '<title>Page ' || i || '</title>', '{}', '{}',
         CASE WHEN i % 50 = 49 THEN 404 WHEN i % 70 = 69 THEN 301 ELSE 200 END,
         printf('2024-07-01T00:%02d:%02d+00:00', i / 60, i % 60), '{}', '1', 'big' FROM u;
UPDATE pages SET html_content = '<title>' || :title || '</title>' WHERE id = 1000;
INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, created_at)
  SELECT 1000 + p.i, 'complete_analysis',
         '{"internal_links":[' || group_concat('"' || c.url || '"', ',') || ']}', 'x'
  FROM u p JOIN u c ON c.i IN (2 * p.i + 1, 2 * p.i + 2) GROUP BY p.i;
)sql";

// The text of the element with `id`.
std::string text_of(testing::InterceptingBrowser& browser, const std::string& id) {
  return browser.evaluate("document.getElementById('" + id + "').textContent");
}

// How many elements match `selector`, as text.
std::string count_of(testing::InterceptingBrowser& browser, const std::string& selector) {
  return browser.evaluate("String(document.querySelectorAll('" + selector + "').length)");
}

// Lets transitions and the layout run for `ms` before a screenshot.
void settle(testing::InterceptingBrowser& browser, int ms) {
  browser.evaluate("new Promise((done) => setTimeout(() => done(''), " + std::to_string(ms) + "))");
}

class GraphPagesBrowserTest : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    std::string sql = kSiteSql;
    const std::string title = quote(kHostileTitle);
    sql.replace(sql.find(":title"), 6, title);
    run_sql(db_path_, sql);
    ASSERT_FALSE(d3_script().empty()) << "the local D3 copy is missing: run scripts/install-deps";
    browser().serve(d3_script());
    ASSERT_TRUE(browser().ready()) << browser().error();
  }

  // One browser for the suite: starting it is most of each test's time.
  static void TearDownTestSuite() { shared_browser().reset(); }
  static std::unique_ptr<testing::InterceptingBrowser>& shared_browser() {
    static std::unique_ptr<testing::InterceptingBrowser> browser;
    return browser;
  }
  static testing::InterceptingBrowser& browser() {
    if (!shared_browser()) {
      shared_browser() = std::make_unique<testing::InterceptingBrowser>(kD3Address, "");
    }
    return *shared_browser();
  }
  static const std::string& d3_script() {
    static const std::string script = [] {
      const fs::path path = testing::local_d3_script();
      return path.empty() ? std::string() : testing::TempDir::read(path);
    }();
    return script;
  }

  std::string export_page(OutputFormat format) {
    const std::string path = dir_.file("graph.html").string();
    const auto status = generate_report_outputs(db_path_, "big", format, path, {});
    EXPECT_TRUE(status.ok()) << status.message();
    return testing::TempDir::read(path);
  }

  // Page vectors in three topics of 12, 8 and 4 pages (degrees 11, 7 and 3, so only the
  // first is labelled); the first topic holds a page with the hostile title, one with a
  // branded title and one whose URL is not a web address.
  void store_topics() {
    auto store = semantic::VectorStorage::open(db_path_);
    ASSERT_TRUE(store) << store.error().message();
    for (int i = 0; i < 24; ++i) {
      const int topic = i < 12 ? 0 : i < 20 ? 1 : 2;
      std::vector<float> v(6, 0.0f);
      v[static_cast<std::size_t>(2 * topic)] = 1;
      v[static_cast<std::size_t>(2 * topic + 1)] = 0.08f * static_cast<float>(i % 12);
      std::string title = "Topic " + std::to_string(topic) + " page " + std::to_string(i);
      std::string url = "https://site.example/t" + std::to_string(i);
      if (i == 0) title = kHostileTitle;
      if (i == 1) title = "Brand: Spring Planting Guide | Green Thumb";
      if (i == 2) url = "javascript:alert(1)";
      ASSERT_TRUE(store->add_page(url, title, v, {}, {}, 100, "big").ok());
    }
  }
};

TEST_F(GraphPagesBrowserTest, SitemapPageDrawsFiltersAndShowsTitlesAsText) {
  const std::string page = export_page(OutputFormat::kSitemap);
  testing::InterceptingBrowser& browser = this->browser();
  ASSERT_TRUE(browser.open(page)) << browser.error();

  // The default view: 1,000 of 3,000 pages kept, a tree three levels deep (15 nodes).
  // "Rendering" counts the pages the filter keeps, not the nodes the tree reaches.
  EXPECT_EQ(count_of(browser, "#graph circle"), "15");
  EXPECT_EQ(text_of(browser, "message"),
            "Large dataset (3,000 pages). Showing 1,000. Use filters!");
  EXPECT_EQ(text_of(browser, "stat-total"), "3,000");
  EXPECT_EQ(text_of(browser, "stat-rendering"), "1,000");

  // Hover and click on the root: its hostile title stays text in the tooltip and the dialog.
  browser.evaluate(
      "(() => { const c = document.querySelector('#graph circle');"
      " c.dispatchEvent(new MouseEvent('mouseover', {bubbles: true, clientX: 500, clientY: 200}));"
      " c.dispatchEvent(new MouseEvent('click', {bubbles: true})); return ''; })()");
  EXPECT_EQ(browser.evaluate("document.querySelector('#tooltip strong').textContent"),
            kHostileTitle);
  EXPECT_EQ(text_of(browser, "detail-title"), kHostileTitle);
  EXPECT_EQ(text_of(browser, "detail-parent"), "Parent: None (Root)");
  EXPECT_EQ(browser.evaluate("String(document.querySelectorAll('#tooltip img, #dialog img').length)"
                             " + document.body.hasAttribute('data-xss')"),
            "0false");
  browser.evaluate("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); ''");
  EXPECT_EQ(
      browser.evaluate("String(document.getElementById('backdrop').classList.contains('open'))"),
      "false");

  // Ten levels reach the first 1,000 pages; a path filter keeps the 20 blog posts.
  browser.evaluate(
      "document.getElementById('max-depth').value = '10';"
      " document.getElementById('apply').click(); ''");
  EXPECT_EQ(count_of(browser, "#graph circle"), "1000");
  browser.evaluate(
      "document.getElementById('path-filter').value = '/Blog/';"
      " document.getElementById('apply').click(); ''");
  EXPECT_EQ(text_of(browser, "message"), "Filtered: 3,000 \u2192 20 pages");
  EXPECT_EQ(text_of(browser, "stat-rendering"), "20");

  // Back to the start, then the view of a person: three levels, fitted after its transition.
  browser.evaluate("document.getElementById('reset').click(); ''");
  EXPECT_EQ(count_of(browser, "#graph circle"), "15");
  EXPECT_EQ(browser.evaluate("document.getElementById('path-filter').value"), "");
  settle(browser, 900);
  EXPECT_TRUE(browser.screenshot(testing::screenshot_folder() / "sitemap_graph.png"));

  // The radial layout draws the same tree, hides the orientation and adds link popularity.
  browser.evaluate("document.querySelector('[data-layout=radial]').click(); ''");
  EXPECT_EQ(count_of(browser, "#graph circle"), "15");
  EXPECT_EQ(browser.evaluate("document.getElementById('orientation-row').style.display"), "none");
  browser.evaluate(
      "document.querySelectorAll('#graph circle')[1].dispatchEvent("
      "new MouseEvent('click', {bubbles: true})); ''");
  EXPECT_EQ(text_of(browser, "detail-popularity"), "1 inbound link");
  browser.evaluate("document.getElementById('close-dialog').click(); ''");
  settle(browser, 900);
  EXPECT_TRUE(browser.screenshot(testing::screenshot_folder() / "sitemap_graph_radial.png"));
}

TEST_F(GraphPagesBrowserTest, TopicPageDrawsClustersLabelsAndSafeDialogs) {
  store_topics();
  const std::string page = export_page(OutputFormat::kTopicCluster);
  testing::InterceptingBrowser& browser = this->browser();
  ASSERT_TRUE(browser.open(page)) << browser.error();

  EXPECT_EQ(count_of(browser, ".nodes circle"), "24");
  EXPECT_EQ(text_of(browser, "stat-pages"), "24");
  // Below 0.35 every link of the document is shown.
  const std::string all_links = browser.evaluate("String(graphData.links.length)");
  browser.evaluate(
      "document.getElementById('threshold').value = '0.2';"
      " document.getElementById('apply').click(); ''");
  EXPECT_EQ(text_of(browser, "stat-links"), all_links);
  EXPECT_EQ(count_of(browser, ".links line"), all_links);
  EXPECT_NE(all_links, "0");
  // Labels on the best-linked topic only; the branded title keeps only the page name.
  const std::string labels = browser.evaluate(
      "Array.from(document.querySelectorAll('.node-label'), (l) => l.textContent).join('|')");
  EXPECT_NE(labels.find("|Spring Planting Guide|"), std::string::npos) << labels;
  EXPECT_EQ(labels.find("Topic 1"), std::string::npos) << labels;

  // The hostile title and the script address: text only, no link, no "Open Page".
  browser.evaluate(
      "(() => { const circles = d3.selectAll('.nodes circle');"
      " const find = (url) => circles.filter((d) => d.url === url).node();"
      " find('https://site.example/t0').dispatchEvent(new MouseEvent('mouseover', {bubbles: "
      "true}));"
      " find('javascript:alert(1)').dispatchEvent(new MouseEvent('click', {bubbles: true}));"
      " return ''; })()");
  EXPECT_EQ(browser.evaluate("document.querySelector('#tooltip .tip-title').textContent"),
            kHostileTitle);
  EXPECT_EQ(browser.evaluate("String(document.getElementById('detail-url').hasAttribute('href'))"
                             " + document.getElementById('open-page').disabled"),
            "falsetrue");
  EXPECT_EQ(browser.evaluate("String(document.querySelectorAll('img').length)"
                             " + document.body.hasAttribute('data-xss')"),
            "0false");
  browser.evaluate(
      "document.getElementById('close-dialog').click();"
      " d3.selectAll('.nodes circle').dispatch('mouseout'); ''");
  settle(browser, 1500);
  EXPECT_TRUE(browser.screenshot(testing::screenshot_folder() / "topic_cluster_graph.png"));
}

// Makes `folder` and everything in it readable by the browser's user.
void open_to_everyone(const fs::path& folder) {
  fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
  }
}

// How many times `part` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(GraphPagesBrowserTest, ExportedPagesDrawWithoutANetworkAndSayWhenD3IsMissing) {
  store_topics();
  const fs::path folder = dir_.path() / "export";
  fs::create_directory(folder);
  const fs::path sitemap = folder / "site_sitemap.html";
  const fs::path topics = folder / "site_topic_cluster.html";
  ASSERT_TRUE(
      generate_report_outputs(db_path_, "big", OutputFormat::kSitemap, sitemap.string(), {}).ok());
  ASSERT_TRUE(
      generate_report_outputs(db_path_, "big", OutputFormat::kTopicCluster, topics.string(), {})
          .ok());
  open_to_everyone(dir_.path());
  const fs::path shots = testing::screenshot_folder();

  const testing::BrowserView drawn =
      testing::view_in_chromium(sitemap, shots / "sitemap_graph_offline.png", 900);
  ASSERT_TRUE(drawn.ok) << drawn.error;
  EXPECT_EQ(occurrences(drawn.dom, "<circle"), 15u);
  EXPECT_NE(drawn.dom.find("id=\"stat-total\">3,000<"), std::string::npos);
  EXPECT_NE(drawn.dom.find("id=\"stat-rendering\">1,000<"), std::string::npos);
  EXPECT_EQ(drawn.dom.find("id=\"script-missing\""), std::string::npos);
  const testing::BrowserView clusters =
      testing::view_in_chromium(topics, shots / "topic_cluster_graph_offline.png", 900);
  ASSERT_TRUE(clusters.ok) << clusters.error;
  EXPECT_EQ(occurrences(clusters.dom, "<circle"), 48u);  // a halo and a node per page

  // Without the copy, and with no network for the pinned file, the page says why it is empty.
  fs::remove(folder / std::string(kD3ScriptFileName));
  const testing::BrowserView missing =
      testing::view_in_chromium(sitemap, shots / "sitemap_graph_script_missing.png", 900);
  ASSERT_TRUE(missing.ok) << missing.error;
  EXPECT_EQ(occurrences(missing.dom, "<circle"), 0u);
  EXPECT_NE(missing.dom.find("id=\"script-missing\""), std::string::npos);
  EXPECT_NE(missing.dom.find("The graph cannot be drawn: its script library (D3) did not load."),
            std::string::npos);
  EXPECT_NE(missing.dom.find("id=\"stat-total\">3,000<"), std::string::npos);
}

TEST_F(GraphPagesBrowserTest, AChangedD3FileNeverRuns) {
  const std::string page = export_page(OutputFormat::kSitemap);
  testing::InterceptingBrowser& browser = this->browser();
  browser.serve(d3_script() + "\n// changed\n");
  ASSERT_TRUE(browser.open(page)) << browser.error();
  EXPECT_EQ(browser.evaluate("typeof d3"), "undefined");
  EXPECT_EQ(count_of(browser, "#graph circle"), "0");
}

}  // namespace
}  // namespace tarvelin::output
