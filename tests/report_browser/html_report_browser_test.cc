// The HTML report of a real crawl as a person sees it: a loopback site is crawled and exported
// through the C interface, and the index and a page report are opened in headless Chromium.
// The DOM after loading must hold the key sections, show hostile titles as text and offer no
// script link; screenshots land in the build folder's "screenshots" for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "output/html_report_fixture.h"
#include "quarnel/output/generators/html_folder.h"
#include "support/headless_chromium.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "tarvelin_lib.h"

namespace tarvelin {
namespace {

namespace fs = std::filesystem;

std::string page_html(const std::string& title, const std::string& head, const std::string& body) {
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title>" + head + "</head><body>" + body + "</body></html>";
}

// A small shop's site: a home page with social tags, category and product pages, a blog post
// whose title carries a script, and a page with a script link and a script image URL.
void serve_shop(testing::TestHttpServer& site) {
  const std::string base = site.base_url();
  const std::string nav =
      "<nav><a href=\"/\">Home</a> <a href=\"/seeds/\">Seeds</a> <a href=\"/tools/\">Tools</a> "
      "<a href=\"/blog/spring-planting\">Blog</a> <a href=\"/about\">About</a></nav>";
  site.route("GET", "/robots.txt", testing::Response(200, "User-agent: *\nAllow: /\n"));
  site.route("GET", "/og.svg",
             testing::Response(200,
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" "
                               "height=\"630\"><rect width=\"1200\" height=\"630\" "
                               "fill=\"#2A9D8F\"/><circle cx=\"600\" cy=\"315\" r=\"160\" "
                               "fill=\"#E9C46A\"/></svg>",
                               {{"Content-Type", "image/svg+xml"}}));
  site.route(
      "GET", "/",
      testing::Response::html(page_html(
          "Green Thumb Garden Supply — Seeds, Tools &amp; Advice",
          "<meta name=\"description\" content=\"Heirloom seeds, hand tools and planting guides "
          "for home gardeners.\"><meta name=\"author\" content=\"Green Thumb Team\">"
          "<meta property=\"og:title\" content=\"Green Thumb Garden Supply\">"
          "<meta property=\"og:description\" content=\"Everything for a thriving garden.\">"
          "<meta property=\"og:image\" content=\"" +
              base +
              "/og.svg\"><meta name=\"twitter:title\" content=\"Green Thumb\">"
              "<meta name=\"twitter:image\" content=\"javascript:alert('tw')\">",
          nav + "<h1>Grow more with Green Thumb</h1><p>We sell heirloom seeds and sturdy hand "
                "tools, and we write planting guides for every season. Our seeds are tested for "
                "germination and our tools carry a lifetime warranty.</p>"
                "<img src=\"/og.svg\"><p>Browse <a href=\"/seeds/\">seeds</a> or "
                "<a href=\"/tools/\">tools</a>.</p>")));
  site.route("GET", "/seeds/",
             testing::Response::html(page_html(
                 "Heirloom Seeds", "<meta name=\"description\" content=\"Open-pollinated seeds.\">",
                 nav + "<h1>Heirloom seeds</h1><p>Tomatoes, beans and squash.</p>"
                       "<a href=\"/seeds/tomato-brandywine\">Brandywine tomato</a>")));
  site.route("GET", "/seeds/tomato-brandywine",
             testing::Response::html(page_html(
                 "Brandywine Tomato Seeds", "",
                 nav + "<h1>Brandywine</h1><p>A classic heirloom tomato with rich flavour.</p>")));
  site.route("GET", "/tools/",
             testing::Response::html(
                 page_html("Garden Tools", "<meta name=\"description\" content=\"Hand tools.\">",
                           nav + "<h1>Tools</h1><p>Trowels, pruners and hoes.</p>"
                                 "<a href=\"javascript:alert('link')\">Special offer</a>")));
  site.route("GET", "/blog/spring-planting",
             testing::Response::html(page_html(
                 "<script>alert(1)</script><img src=x onerror=\"document.body.setAttribute("
                 "'data-xss','1')\"> Spring planting guide",
                 "<meta property=\"og:image\" content=\"javascript:alert('og')\">",
                 nav + "<h1>Spring planting</h1><p>Start seeds indoors six weeks before the "
                       "last frost.</p>")));
  site.route("GET", "/about",
             testing::Response::html(page_html(
                 "About us", "", nav + "<h1>About</h1><p>A family business since 1987.</p>")));
}

// The id of the newest crawl of the database, as a host reads it from the crawl list.
std::string latest_session(const std::string& db_path) {
  char* list = list_all_crawls_ffi(db_path.c_str());
  const std::string text = list != nullptr ? list : "";
  free_string(list);
  const std::string key = "\"crawl_session_id\":\"";
  const std::size_t start = text.find(key);
  if (start == std::string::npos) return {};
  const std::size_t begin = start + key.size();
  return text.substr(begin, text.find('"', begin) - begin);
}

// Makes the report folder and everything in it readable by the browser's user.
void open_to_everyone(const fs::path& root) {
  fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
  }
}

TEST(HtmlReportBrowserTest, ACrawledSiteReportIsReadableAndInert) {
  testing::TestHttpServer site;
  serve_shop(site);
  testing::TempDir dir;
  const std::string db_path = (dir.path() / "crawl.db").string();
  CrawlConfig* config = crawl_config_new(site.url("/").c_str());
  crawl_config_set_db_path(config, db_path.c_str());
  crawl_config_set_rate_limit(config, 0);
  crawl(config);
  crawl_free(config);

  const fs::path out = dir.path() / "out";
  fs::create_directory(out);
  char* resolved =
      resolve_export_path_ffi(db_path.c_str(), latest_session(db_path).c_str(), 5, out.c_str());
  ASSERT_NE(resolved, nullptr);
  const fs::path report = resolved;
  free_string(resolved);
  ASSERT_EQ(export_to_html_folder(db_path.c_str(), out.c_str()), 1);
  ASSERT_TRUE(fs::exists(report / "index.html"));
  open_to_everyone(dir.path());

  const fs::path shots = testing::screenshot_folder();
  testing::BrowserView index;
  testing::BrowserView blog;
  testing::BrowserView home;
  {
    const std::string port = std::to_string(site.port());
    const auto page_path = [&](const std::string& path) {
      return report / "pages" / ("http___127_0_0_1_" + port + path + ".html");
    };
    std::jthread index_view([&] {
      index = testing::view_in_chromium(report / "index.html", shots / "html_report_index.png");
    });
    std::jthread blog_view([&] {
      blog = testing::view_in_chromium(page_path("_blog_spring-planting"),
                                       shots / "html_report_blog_page.png");
    });
    std::jthread home_view([&] {
      home = testing::view_in_chromium(page_path("_"), shots / "html_report_home_page.png", 3200);
    });
  }
  ASSERT_TRUE(index.ok) << index.error;
  ASSERT_TRUE(blog.ok) << blog.error;
  ASSERT_TRUE(home.ok) << home.error;

  for (const char* shown :
       {"SEO Analysis Summary", "Pages Analyzed", "Total Issues", "Average Issues Per Page",
        "Top Pages with Most Issues", "All Pages by Path Depth", "/seeds/tomato-brandywine"}) {
    EXPECT_NE(index.dom.find(shown), std::string::npos) << shown;
  }
  for (const char* shown :
       {"Page Analysis Report", "Social Media Previews", "Facebook / Open Graph",
        "Green Thumb Garden Supply", "Summary", "Total Words", "Keyword Analysis", "Resources",
        "Back to Summary", "No image available", "Accessibility Analysis (WCAG 2.1)",
        "Image missing alt text"}) {
    EXPECT_NE(home.dom.find(shown), std::string::npos) << shown;
  }
  EXPECT_NE(home.dom.find("/og.svg\""), std::string::npos);

  // The hostile title is text in the heading and the document title; nothing of it ran.
  EXPECT_NE(blog.dom.find("&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x onerror="),
            std::string::npos);
  for (const testing::BrowserView* view : {&index, &blog, &home}) {
    EXPECT_EQ(view->dom.find("data-xss=\"1\""), std::string::npos);
    EXPECT_EQ(view->dom.find("<script>alert"), std::string::npos);
    EXPECT_EQ(view->dom.find("href=\"javascript:"), std::string::npos);
    EXPECT_EQ(view->dom.find("src=\"javascript:"), std::string::npos);
  }
}

// A crawl cannot yet fill every section, so the stored session of the report tests shows the
// rest: field data, the lab estimate, keywords (on the page and across the site),
// accessibility and the AI answers.
TEST(HtmlReportBrowserTest, EverySectionOfAPageReportIsReadable) {
  testing::TempDir dir;
  const fs::path report = dir.path() / "report";
  ASSERT_TRUE(
      output::write_html_folder(output::report_session(), report.string(), std::nullopt, {}).ok());
  open_to_everyone(dir.path());
  testing::BrowserView rich;
  testing::BrowserView index;
  {
    std::jthread rich_view([&] {
      rich = testing::view_in_chromium(
          report / "pages" / "https___site_example_.html",
          testing::screenshot_folder() / "html_report_every_section.png", 4400);
    });
    std::jthread index_view([&] {
      index = testing::view_in_chromium(
          report / "index.html", testing::screenshot_folder() / "html_report_keyword_index.png");
    });
  }
  ASSERT_TRUE(rich.ok) << rich.error;
  ASSERT_TRUE(index.ok) << index.error;
  EXPECT_NE(index.dom.find("Top 500 keywords across the site."), std::string::npos);
  for (const char* shown :
       {"Core Web Vitals — real users", "Web Vitals — estimated from markup", "Top Keywords",
        "Accessibility Analysis (WCAG 2.1)", "AI-Powered SEO Analysis (Anthropic)",
        "AI-Powered SEO Analysis (OpenAI)"}) {
    EXPECT_NE(rich.dom.find(shown), std::string::npos) << shown;
  }
  EXPECT_EQ(rich.dom.find("href=\"javascript:"), std::string::npos);
  EXPECT_EQ(rich.dom.find("<script>alert"), std::string::npos);
}

}  // namespace
}  // namespace tarvelin
