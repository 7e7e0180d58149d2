// A small session held in memory for the HTML report tests: a page with every section (and
// hostile values in titles and links), a page without analysis, a page whose title is null,
// and a page on another host.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "quarnel/output/page_with_outputs.h"

namespace tarvelin::output {

// Builds page records with analyzer outputs in memory, so the HTML report can be tested without a
// crawl or a database. report_page turns a URL and a list of name and JSON text pairs into one
// entry, and report_session uses it for the four standard pages. long_element is shared by the
// session and the test that looks for its shortened form. Tests rely on the exact values and issue
// counts here, so a change to them shows up in the expected pages and totals.
inline PageWithOutputs report_page(std::string url,
                                   std::vector<std::pair<std::string, std::string>> outputs) {
  PageWithOutputs entry;
  entry.page.id = 1;
  entry.page.url = std::move(url);
  entry.page.status_code = 200;
  entry.page.crawl_timestamp = "2024-05-01T10:00:00+00:00";
  // The vector was taken by value, so its strings can be moved into the records.
  for (auto& [name, data] : outputs) {
    storage::AnalyzerOutputRecord record;
    record.analyzer_name = std::move(name);
    record.output_data = std::move(data);
    entry.outputs.push_back(std::move(record));
  }
  return entry;
}

// Returns a reference to a function-local static, which is built once and stays valid until the
// program ends. The text uses single quotes only, so it can be placed inside a JSON string without
// escaping.
inline const std::string& long_element() {
  static const std::string element =
      "<img alt='' src='https://site.example/" + std::string(220, 'x') + "'>";
  return element;
}

inline std::vector<PageWithOutputs> report_session() {
  // The named delimiter is needed because the text contains a closing parenthesis followed by a
  // quote, as in "javascript:alert(2)", which would end a plain raw string early.
  const std::string rich_analysis = R"json({
    "title": "<script>alert(1)</script> Tom & \"Jerry\"",
    "description": "Cartoons & more <b>bold</b>", "author": "Ann O'Neil",
    "hostname": "site.example", "sitename": "Site",
    "og_title": "OG title", "og_description": null, "og_image": "https://site.example/og.png",
    "twitter_title": null, "twitter_description": "Tweet text",
    "twitter_image": "javascript:alert(3)",
    "total_word_count": 850,
    "internal_links": ["https://site.example/about", "javascript:alert(2)",
                       "https://site.example/a?x=1&y=\"2\""],
    "external_links": ["https://other.example/"], "images": ["https://site.example/i.png"],
    "scripts": ["https://site.example/app.js"], "stylesheets": [],
    "web_vitals_score": 72, "web_vitals_metrics": {"lcp": 1},
    "web_vitals_recommendations": ["Compress images", "Defer <script> tags"],
    "ssl_expiration_date": "2030-01-01T00:00:00Z",
    "accessibility_analysis": {"score": 83.25, "violations": [
      {"guideline": "1.1.1", "key": "a11y.img_alt", "link": "https://help.example/alt",
       "message": "Image without alt", "element": ")json" +
                                    long_element() + R"json(",
       "location": {"line": 12, "column": 4}},
      {"guideline": "2.4.4", "key": "a11y.link_name", "link": "javascript:alert(4)",
       "message": "Link <a> has no name", "element": "<a></a>"}]},
    "ngrams_1": {"cartoon": 5, "seo": 3}, "ngrams_2": {"cartoon network": 2}, "ngrams_3": {}
  })json";
  // Order matters to the tests: pages are written in this sequence, so a render failure on the
  // second one leaves the first on disk.
  std::vector<PageWithOutputs> pages;
  // The three warnings give this page its issue count, and each has a different kind of link:
  // https, javascript: and null.
  pages.push_back(report_page(
      "https://site.example/",
      {{"anthropic_analysis",
        R"({"recommendations":["Use <h1> once"],"raw_response":"Raw <i>A</i>"})"},
       {"complete_analysis", rich_analysis},
       {"field_vitals", R"({"cls":0.05,"fcp_ms":null,"form_factor":"Phone","inp_ms":350,
           "key":"https://site.example/","lcp_ms":4200,"period_first":"2024-04-01",
           "period_last":"2024-04-28","scope":"Url","ttfb_ms":800})"},
       {"openai_analysis", R"({"recommendations":[],"raw_response":"Plain <b>answer</b>"})"},
       {"warnings", R"json([{"message":"Title too long <here>","key":"meta.title_long",
           "link":"https://help.example/title","severity":"high"},
          {"message":"Bad link","key":"links.bad","link":"javascript:alert(5)","severity":"low"},
          {"message":"No link","key":"x.y","link":null,"severity":"critical"}])json"}}));
  pages.push_back(report_page("https://site.example/blog/post", {}));
  // The title key is present but null, and the score is zero rather than absent, so both differ
  // from the page without any outputs.
  pages.push_back(report_page("https://www.site.example/null-title",
                              {{"complete_analysis", R"({"title":null,"web_vitals_score":0})"},
                               {"warnings", R"([{"message":"m"}])"}}));
  // Empty objects still count as issues, so this page adds two to the total when no site host
  // filters it out.
  pages.push_back(report_page("https://elsewhere.example/", {{"warnings", R"([{},{}])"}}));
  return pages;
}

}  // namespace tarvelin::output
