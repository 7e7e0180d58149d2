// The HTML report folder: files and names, what the built-in templates show for each section,
// escaping and link schemes, template folders, and failures.
#include "quarnel/output/generators/html_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/html_report_fixture.h"
#include "output/output_fixture.h"
#include "quarnel/output/report_outputs.h"
#include "support/temp_dir.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

// Exercises write_html_folder by writing a report into a temporary folder and searching the HTML
// text it leaves on disk. The fixture holds the pages in memory, write() hands them to the
// generator with an optional template folder and site host, and page_file() and index() read the
// results back. A test that needs other pages replaces pages_ before it calls write(). The earlier
// tests cover the built-in templates, later ones template folders and failures, and the last one
// goes through generate_report_outputs with a session read from a database path.
int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// GoogleTest builds a new fixture object for each test, so changes to pages_ or files written by
// one test do not reach the next.
class HtmlFolderTest : public ::testing::Test {
 protected:
  // Called without arguments, this uses the built-in templates and a host that takes in three of
  // the four session pages; the one on elsewhere.example falls outside it.
  OutputStatus write(const std::optional<std::string>& templates = std::nullopt,
                     const std::optional<std::string>& host = "www.site.example") {
    return write_html_folder(pages_, folder(), host, templates);
  }
  // Names a child of the temporary directory that the fixture does not create itself, so a test
  // can tell from its existence whether the generator began writing.
  std::string folder() const { return (dir_.path() / "report").string(); }
  // The name must include ".html", unlike the filename values that templates receive, which carry
  // no extension.
  std::string page_file(const std::string& name) const {
    return testing::TempDir::read(fs::path(folder()) / "pages" / name);
  }
  std::string index() const { return testing::TempDir::read(fs::path(folder()) / "index.html"); }

  std::vector<PageWithOutputs> pages_ = report_session();
  testing::TempDir dir_;
};

TEST_F(HtmlFolderTest, WritesAnIndexAndOnePageFilePerPage) {
  ASSERT_TRUE(write().ok());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(folder()) / "pages")) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no fixed order, so the names are sorted before they are
  // compared with a fixed list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"https___elsewhere_example_.html",
                                             "https___site_example_.html",
                                             "https___site_example_blog_post.html",
                                             "https___www_site_example_null-title.html"}));
  const std::string text = index();
  EXPECT_NE(text.find("<title>SEO Analysis Summary</title>"), std::string::npos);
  // The page total covers all four delivered pages, including the one the site host rules out;
  // only the issue total leaves that page's two issues out.
  EXPECT_NE(text.find("Pages Analyzed</div><div class=\"metric-value metric-pages\">4<"),
            std::string::npos);
  // Issues of the three site pages (3 + 0 + 1), averaged over all four delivered pages.
  EXPECT_NE(text.find("metric-issues\">4<"), std::string::npos);
  // 4 issues / 4 pages = 1.0. Dividing by the three site pages would give 1.3 instead.
  EXPECT_NE(text.find("metric-average\">1.0<"), std::string::npos);
  // The page on the other host has a file in the folder but is not mentioned anywhere in the
  // index.
  EXPECT_EQ(text.find("elsewhere"), std::string::npos);
  EXPECT_NE(text.find("<a href=\"pages/https___site_example_.html\">https://site.example/</a>"
                      "<span class=\"issue-count\">3 issues</span>"),
            std::string::npos);
  // Path depth: the root, then the two pages with three slashes... by bytes, then deeper.
  const auto root = text.rfind("pages/https___site_example_.html");
  // A page can be linked from both the top list and the path-ordered list, so rfind takes its last
  // mention, which lies in the path-ordered one.
  const auto null_title = text.rfind("pages/https___www_site_example_null-title.html");
  const auto post = text.rfind("pages/https___site_example_blog_post.html");
  EXPECT_LT(root, null_title);
  EXPECT_LT(null_title, post);
  EXPECT_NE(text.find("<td>cartoon</td><td class=\"number\">"), std::string::npos);
  EXPECT_NE(text.find("Top 500 keywords across the site."), std::string::npos);
  EXPECT_EQ(text.find("Semantic Analysis"), std::string::npos);
}

TEST_F(HtmlFolderTest, TheRichPageShowsEverySectionWithCrawledValuesAsText) {
  ASSERT_TRUE(write().ok());
  const std::string text = page_file("https___site_example_.html");
  // Each fragment is searched for on its own, so the list fixes what the page contains but not the
  // order of its sections. Values with markup characters are listed in their escaped form, for
  // example "&lt;" for "<" and "&#34;" for a double quote.
  for (const char* shown : {
           "<title>SEO Analysis - https://site.example/</title>",
           "SEO Analysis for &lt;script&gt;alert(1)&lt;/script&gt; Tom &amp; &#34;Jerry&#34;</h1>",
           "<a class=\"back-link\" href=\"../index.html\">Back to Summary</a>",
           "Page Analysis Report",
           "Ann O&#39;Neil",
           "Cartoons &amp; more &lt;b&gt;bold&lt;/b&gt;",
           "Social Media Previews",
           "Facebook / Open Graph",
           "Twitter",
           "<img src=\"https://site.example/og.png\"",
           "No image available",
           "OG title",
           "Tweet text",
           "site.example",
           "Total Words</div><div class=\"metric-value\">850<",
           "Internal Links</div><div class=\"metric-value\">3<",
           "SSL Expiration",
           "Core Web Vitals — real users",
           "field-card field-poor",
           "LCP (75th percentile)",
           "4.20s",
           "needs improvement",
           "0.050",
           "Chrome UX Report field data for this page, 2024-04-01 to 2024-04-28. Does not pass "
           "Google's Core Web Vitals assessment.",
           "Web Vitals — estimated from markup",
           "Estimated score",
           ">72.0<",
           "<li>Defer &lt;script&gt; tags</li>",
           "Top Keywords",
           "<td>cartoon</td><td class=\"number\">5.0</td>",
           "Title too long &lt;here&gt;",
           "href=\"https://help.example/title\" target=\"_blank\" rel=\"noopener noreferrer\">"
           "Learn More</a>",
           "Accessibility Analysis (WCAG 2.1)",
           ">83.2<",
           "Line: 12, Col: 4",
           "N/A",
           "Link &lt;a&gt; has no name",
           "<a href=\"https://help.example/alt\"",
           "<a href=\"https://site.example/a?x=1&amp;y=&#34;2&#34;\"",
           "<span>javascript:alert(2)</span>",
           "AI-Powered SEO Analysis (Anthropic)",
           "<li>Use &lt;h1&gt; once</li>",
           "<pre class=\"raw-response\">Raw &lt;i&gt;A&lt;/i&gt;</pre>",
           "AI-Powered SEO Analysis (OpenAI)",
           "<div class=\"raw-response raw-response-plain\">Plain &lt;b&gt;answer&lt;/b&gt;</div>",
       }) {
    // The fragment is streamed into the failure message because the expectation alone would not
    // say which entry of the list is absent.
    EXPECT_NE(text.find(shown), std::string::npos) << shown;
  }
  // No crawled value becomes markup or a script link.
  EXPECT_EQ(text.find("<script>"), std::string::npos);
  // The session puts javascript: URLs in an internal link, a Twitter image, an accessibility link
  // and a warning link, so these two checks cover several templates' sections at once. The
  // internal link survives as plain text in a span.
  EXPECT_EQ(text.find("href=\"javascript:"), std::string::npos);
  EXPECT_EQ(text.find("src=\"javascript:"), std::string::npos);
  // First and last match being equal means there is one link at most, and the list above already
  // requires it to be present. Of the three warnings, one has an https link, one a javascript:
  // link and one null, so only the first gets "Learn More".
  EXPECT_EQ(text.find("Learn More"), text.rfind("Learn More"));
  // The 250-character element is cut by the truncate filter.
  EXPECT_EQ(text.find(long_element()), std::string::npos);
  // The src attribute is one long run without spaces, so the cut falls back to the space before it
  // and the dots follow alt='' directly. The quotes are escaped after the cut, which keeps the
  // entity text whole.
  EXPECT_NE(text.find("<code>&lt;img alt=&#39;&#39;...</code>"), std::string::npos);
  // The session has Anthropic and OpenAI outputs but none for DeepSeek, and a provider without
  // output gets no section.
  EXPECT_EQ(text.find("AI-Powered SEO Analysis (DeepSeek)"), std::string::npos);
  // The OpenAI output has an empty recommendations array, which must not leave a heading over an
  // empty list. The searched text matches the markup exactly, including its CRLF line ends and
  // indentation.
  EXPECT_EQ(text.find("<h3>Recommendations</h3>\r\n    <ul class=\"plain-list\">\r\n      \r\n"
                      "    </ul>"),
            std::string::npos);
}

// The blog post has no analyzer outputs at all, so everything on its page comes from the page
// record or from defaults.
TEST_F(HtmlFolderTest, APageWithoutAnalysisShowsItsPlaceholders) {
  ASSERT_TRUE(write().ok());
  const std::string text = page_file("https___site_example_blog_post.html");
  EXPECT_NE(text.find("SEO Analysis for N/A</h1>"), std::string::npos);
  EXPECT_NE(text.find("rel=\"noopener noreferrer\">No Title</a>"), std::string::npos);
  EXPECT_NE(text.find("<h2 class=\"serp-title\">No Title</h2>"), std::string::npos);
  // The heading "SEO Analysis for N/A" is not counted, because the pattern needs a ">" directly
  // before the text.
  EXPECT_EQ(count_of(text, ">N/A<"), 2);  // author and description
  EXPECT_NE(text.find("No keyword analysis data available."), std::string::npos);
  EXPECT_NE(text.find("Total Words</div><div class=\"metric-value\">0<"), std::string::npos);
  // Sections without data are left out whole, headings included, rather than shown empty.
  for (const char* hidden :
       {"Social Media Previews", "Core Web Vitals", "Web Vitals", "Warnings", "Accessibility",
        "AI-Powered", "SSL Expiration", "<h3>Internal Links</h3>"}) {
    EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
  }
}

// Social tags stored as null (the usual page without them) show no empty preview card; one
// social value is enough for the card of its network.
TEST_F(HtmlFolderTest, SocialPreviewsOnlyForSocialValuesThePageHas) {
  // The first page has all six social values as null; the second differs only in og_description,
  // which must bring up the Open Graph card alone.
  pages_ = {
      report_page("https://site.example/plain",
                  {{"complete_analysis",
                    R"({"title":"Plain","og_title":null,"og_description":null,"og_image":null,)"
                    R"("twitter_title":null,"twitter_description":null,"twitter_image":null})"}}),
      report_page("https://site.example/shared",
                  {{"complete_analysis",
                    R"({"title":"Shared","og_title":null,"og_description":"Read on",)"
                    R"("og_image":null,"twitter_title":null,"twitter_description":null,)"
                    R"("twitter_image":null})"}}),
  };
  ASSERT_TRUE(write().ok());
  const std::string plain = page_file("https___site_example_plain.html");
  EXPECT_EQ(plain.find("Social Media Previews"), std::string::npos);
  const std::string shared = page_file("https___site_example_shared.html");
  EXPECT_NE(shared.find("Social Media Previews"), std::string::npos);
  EXPECT_NE(shared.find("Facebook / Open Graph"), std::string::npos);
  // The angle brackets restrict the search to an element whose whole text is "Twitter", that is,
  // the heading of the card.
  EXPECT_EQ(shared.find(">Twitter<"), std::string::npos);
}

// A page with more issues than a report can usefully list shows the first of them and says how
// many more there are; the index counts them all.
TEST_F(HtmlFolderTest, APageReportListsItsFirstThousandIssuesAndCountsTheRest) {
  std::string issues = "[";
  for (int i = 0; i < 1500; ++i) {
    // JSON allows no trailing comma, so the separator goes before each item except the first.
    if (i > 0) issues += ',';
    issues += R"({"key":"structured_data.x","message":"Issue )" + std::to_string(i) +
              R"(","link":"","severity":"high"})";
  }
  issues += ']';
  pages_ = {report_page("https://site.example/many",
                        {{"complete_analysis", R"({"title":"Many"})"}, {"warnings", issues}})};
  ASSERT_TRUE(write().ok());
  const std::string text = page_file("https___site_example_many.html");
  // Issues 0 to 999 are listed, which leaves 1500 - 1000 = 500 for the closing note.
  EXPECT_EQ(count_of(text, "<span class=\"warning-message\">"), 1000);
  // The surrounding brackets make the number match in full; without them "Issue 100" would also be
  // found inside "Issue 1000".
  EXPECT_NE(text.find(">Issue 999<"), std::string::npos);
  EXPECT_EQ(text.find(">Issue 1000<"), std::string::npos);
  EXPECT_NE(text.find("500 more issues are not listed here"), std::string::npos);
  EXPECT_NE(index().find("<span class=\"issue-count\">1500 issues</span>"), std::string::npos);
}

// A title stored as null is treated differently from an absent one: the search preview shows "N/A"
// here but "No Title" for the page without analysis. The main heading is "N/A" in both cases.
TEST_F(HtmlFolderTest, ANullTitleShowsNAAndAZeroScoreHidesTheLabSection) {
  ASSERT_TRUE(write().ok());
  const std::string text = page_file("https___www_site_example_null-title.html");
  EXPECT_NE(text.find("SEO Analysis for N/A</h1>"), std::string::npos);
  EXPECT_NE(text.find("<h2 class=\"serp-title\">N/A</h2>"), std::string::npos);
  // A null value printed by a template would come out as the word "None", so its absence shows
  // that the null title is replaced wherever it appears.
  EXPECT_EQ(text.find("None"), std::string::npos);
  EXPECT_EQ(text.find("Performance Score"), std::string::npos);
  // This warning has a message only, with no key, link or severity, and is still listed.
  EXPECT_NE(text.find("<span class=\"warning-message\">m</span>"), std::string::npos);
}

TEST_F(HtmlFolderTest, FieldDataWithoutAVerdictEndsWithTheAssessmentSentence) {
  pages_ = {report_page("https://site.example/", {{"field_vitals", R"({"key":"k","scope":"Origin",
      "form_factor":"All","lcp_ms":null,"inp_ms":100,"cls":null,"fcp_ms":null,"ttfb_ms":null,
      "period_first":null,"period_last":"2024-04-28"})"}})};
  ASSERT_TRUE(write().ok());
  const std::string text = page_file("https___site_example_.html");
  // The scope "Origin" gives "this site" where "Url" gives "this page". The date range is dropped
  // because period_first is null, even though period_last is set.
  EXPECT_NE(text.find("Chrome UX Report field data for this site. Passes Google's"),
            std::string::npos);
  EXPECT_NE(text.find("INP (75th percentile)"), std::string::npos);
  // There is no complete_analysis output and so no estimated score, which keeps the lab section
  // off the page.
  EXPECT_EQ(text.find("— estimated from markup"), std::string::npos);

  pages_ = {
      report_page("https://site.example/", {{"field_vitals", R"({"key":"k","scope":"Url",
      "form_factor":"All","fcp_ms":900})"},
                                            {"complete_analysis", R"({"web_vitals_score":50})"}})};
  // The second write goes to the folder of the first. Both pages have the same URL and therefore
  // the same file name, so the read below sees the new contents.
  ASSERT_TRUE(write().ok());
  const std::string only_paint = page_file("https___site_example_.html");
  // No judged metric: no field section, but the lab section knows field data exists.
  EXPECT_EQ(only_paint.find("Core Web Vitals — real users"), std::string::npos);
  EXPECT_NE(only_paint.find("Web Vitals — estimated from markup"), std::string::npos);
}

TEST_F(HtmlFolderTest, WithoutSiteHostEveryPageIsListed) {
  ASSERT_TRUE(write(std::nullopt, std::nullopt).ok());
  EXPECT_NE(index().find("https://elsewhere.example/"), std::string::npos);
  // With no host to filter by, the two issues of elsewhere.example join the total: 3 + 0 + 1 + 2 =
  // 6.
  EXPECT_NE(index().find("metric-issues\">6<"), std::string::npos);
}

TEST_F(HtmlFolderTest, FolderTemplatesReplaceBuiltInsOfTheSameName) {
  testing::TempDir templates;
  // The fields are separated by bars so that a value that prints as nothing still shows up, as two
  // bars in a row.
  templates.write("page.html",
                  "{{ url }}|{{ title }}|{{ author is defined }}|{{ has_social_media }}|"
                  "{{ keyword_analysis|length }}|{{ warnings is defined }}");
  templates.write("index_file.html",
                  "{{ total_pages }}/{{ total_issues }}/{{ avg_issues }}/{{ top_pages|length }}/"
                  "{% for p in sorted_pages %}{{ p.filename }},{% endfor %}/"
                  "{{ keyword_analysis[0].keyword }}");
  const auto status = write(templates.path().string());
  ASSERT_TRUE(status.ok()) << status.message();
  // Four pages, four issues and an average of 1.0, then three top pages because the list holds
  // site pages only. The filenames follow in path-depth order, and the highest-scoring keyword
  // ends the line.
  EXPECT_EQ(index(),
            "4/4/1.0/3/https___site_example_,https___www_site_example_null-title,"
            "https___site_example_blog_post,/cartoon");
  const std::string post = page_file("https___site_example_blog_post.html");
  // The built-in page_file.html wraps the folder's page.html.
  EXPECT_NE(
      post.find("</header>\r\n    https://site.example/blog/post|No Title|False||0|False\r\n"),
      std::string::npos);
}

// Templates are loaded and parsed before any output is created, so a broken one leaves no
// half-written folder behind.
TEST_F(HtmlFolderTest, TemplateErrorsNameTheFileAndStopBeforeWriting) {
  testing::TempDir templates;
  templates.write("page_file.html", "{% if title %}");
  const auto broken = write(templates.path().string());
  EXPECT_EQ(broken.message(),
            "Could not parse HTML template " + (templates.path() / "page_file.html").string() +
                ": syntax error: unexpected end of template, expected 'elif' or 'else' or "
                "'endif' (line 1)");
  EXPECT_FALSE(fs::exists(folder()));

  // This replaces the broken template under the same name. The byte 0xFF never occurs in valid
  // UTF-8, so the file is rejected while being read, before parsing.
  templates.write("page_file.html", "\xff\xfe");
  EXPECT_EQ(write(templates.path().string()).message(),
            "Could not read HTML template " + (templates.path() / "page_file.html").string() +
                ": stream did not contain valid UTF-8");
}

TEST_F(HtmlFolderTest, ARenderErrorStopsAtThePageAndWritesNoIndex) {
  testing::TempDir templates;
  // Only the rich first page has field data; the second page fails on the unguarded key.
  templates.write("page.html", "{{ field_vitals.scope }}");
  const auto status = write(templates.path().string());
  // The message names page.html, the inner template where the error arose, and not the built-in
  // page_file.html that wraps it.
  EXPECT_EQ(status.message(),
            "could not render template page.html: 'field_vitals' is undefined (line 1)");
  // Pages are rendered and written one at a time, so the first page's file stays on disk after the
  // second fails. The index comes after all pages and is never reached.
  EXPECT_TRUE(fs::exists(fs::path(folder()) / "pages" / "https___site_example_.html"));
  EXPECT_FALSE(fs::exists(fs::path(folder()) / "pages" / "https___site_example_blog_post.html"));
  EXPECT_FALSE(fs::exists(fs::path(folder()) / "index.html"));
}

TEST_F(HtmlFolderTest, AFolderThatCannotBeCreatedIsTheSystemsError) {
  testing::TempDir blocker;
  // A regular file stands where a parent directory is needed, so creating "report" below it fails
  // whatever permissions the test runs with.
  const auto file = blocker.write("file", "x");
  const auto status =
      write_html_folder(pages_, (file / "report").string(), std::nullopt, std::nullopt);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Not a directory");
}

// Tests here start from a stored session and the output dispatcher instead of pages held in
// memory, so they also cover the choice of folder name and site host.
class HtmlFolderExportTest : public OutputFixture {};

TEST_F(HtmlFolderExportTest, TheDispatcherNamesTheFolderAfterTheHostAndListsItsPages) {
  const auto status =
      generate_report_outputs(db_path_, "s1", OutputFormat::kHtmlFolder, dir_.path().string(), {});
  ASSERT_TRUE(status.ok()) << status.message();
  // The folder name keeps the port, with the dot and the colon turned into underscores:
  // "example.com:8443" gives "example_com_8443".
  const fs::path folder = dir_.path() / "example_com_8443";
  const std::string index = testing::TempDir::read(folder / "index.html");
  // The site host drops the port, so every page of example.com:8443 belongs.
  EXPECT_EQ(count_of(index, "<li><a href=\"pages/"), 10);
  EXPECT_TRUE(fs::exists(folder / "pages" / "https___example_com_8443_moved_a_1_b_2.html"));
  // A second export goes to a new folder with a time suffix.
  ASSERT_TRUE(
      generate_report_outputs(db_path_, "s1", OutputFormat::kHtmlFolder, dir_.path().string(), {})
          .ok());
  int folders = 0;
  // is_directory() adds 1 for a folder and 0 for anything else, so plain files in the directory do
  // not affect the count.
  for (const auto& entry : fs::directory_iterator(dir_.path())) folders += entry.is_directory();
  EXPECT_EQ(folders, 2);
}

}  // namespace
}  // namespace tarvelin::output
