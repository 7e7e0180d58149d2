// The writers' own rules that the session fixture does not reach: escaping, CDATA splitting,
// severity ranks, the CSV row sources and the broken-link lookup (fragments, redirects, links
// past a page's records).
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "quarnel/output/generators/broken_links_csv.h"
#include "quarnel/output/generators/csv_report.h"
#include "quarnel/output/generators/jsonl_records.h"
#include "quarnel/output/generators/xml_report.h"
#include "support/temp_dir.h"

namespace tarvelin::output {
namespace {

// Entries share id 1 and one time stamp, so a test with several pages tells them apart by URL
// alone. `outputs` holds (analyzer name, stored JSON text) pairs in order, which the CSV row test
// depends on.
PageWithOutputs page(const std::string& url, int status,
                     std::vector<std::pair<std::string, std::string>> outputs = {}) {
  PageWithOutputs entry;
  entry.page.id = 1;
  entry.page.url = url;
  entry.page.status_code = status;
  entry.page.crawl_timestamp = "t";
  for (auto& [name, data] : outputs) {
    storage::AnalyzerOutputRecord record;
    record.analyzer_name = name;
    record.output_data = data;
    entry.outputs.push_back(std::move(record));
  }
  return entry;
}

// A comma, quote, line feed or carriage return puts the whole field in quotes, and a quote inside
// is doubled. So say "hi" ends in three quotes: two for the inner one and one that closes the
// field.
TEST(EscapeTest, CsvQuotesOnlyWhenNeeded) {
  EXPECT_EQ(csv_escape("plain"), "plain");
  EXPECT_EQ(csv_escape(""), "");
  EXPECT_EQ(csv_escape("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_escape("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv_escape("two\nlines"), "\"two\nlines\"");
  // A bare carriage return ends a record for RFC 4180 readers.
  EXPECT_EQ(csv_escape("cr\ronly"), "\"cr\ronly\"");
}

// The input ends with text that is already escaped, and its ampersand is escaped again, so the
// function belongs on raw text, once. Replacing the ampersand after the others would also turn a
// new &lt; into &amp;lt;.
TEST(EscapeTest, XmlEscapesFiveCharactersAmpersandFirst) {
  EXPECT_EQ(xml_escape(R"(a&b<c>d"e'f&amp;)"), "a&amp;b&lt;c&gt;d&quot;e&apos;f&amp;amp;");
}

// A CDATA section ends at the first ]]>, so the marker is cut after its two brackets: one section
// closes behind ]] and the next opens with >. A parser joins the pieces back to the original text.
// The marker at the end of the input leaves a last section holding only >.
TEST(EscapeTest, CdataSplitsEveryEndMarker) {
  EXPECT_EQ(cdata_section("plain"), "<![CDATA[plain]]>");
  EXPECT_EQ(cdata_section("a]]>b]]>"), "<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>");
}

// Ranks run from 0 for low to 3 for critical. A severity text decides first, so "Medium" gives 1
// although a key is there as well. A severity that is not text, such as 7, is passed over and the
// key js.console gives 0. An unknown word, an object with neither field and a value that is no
// object all end at 1.
TEST(SeverityRankTest, TextThenKeyThenDefault) {
  const std::vector<std::pair<const char*, int>> cases = {
      {R"({"severity":"low"})", 0},
      {R"({"severity":"high"})", 2},
      {R"({"severity":"critical"})", 3},
      {R"({"severity":"Medium","key":"security.x"})", 1},
      {R"({"severity":"unheard"})", 1},
      {R"({"key":"security.mixed_content"})", 3},
      {R"({"key":"js.console","severity":7})", 0},
      {R"({})", 1},
      {R"(7)", 1},
  };
  for (const auto& [text, rank] : cases) {
    // The cases share this line, so the JSON text in the message tells which one failed.
    EXPECT_EQ(warning_severity_rank(text, 0), rank) << text;
  }
}

// Key "a" occurs twice on u1 and once on u2: a count of 3, with each URL named once. The entry
// without a key and the plain string both count as "unknown", so the total is 3 + 2 = 5.
TEST(JsonlRecordTest, SiteSummaryCountsByKeyWithDistinctUrls) {
  const std::string issues = R"({"warnings":[{"key":"a"},{"key":"a"},{"nokey":1},"x"]})";
  const std::vector<PageWithOutputs> pages = {
      page("u1", 200, {{"complete_analysis", issues}}),
      page("u2", 200, {{"complete_analysis", R"({"warnings":[{"key":"a"}]})"}}),
  };
  const auto summary = build_jsonl_header_record(pages, {});
  ASSERT_TRUE(summary);
  // The whole dumped text is compared, so a changed field order fails as well as a changed value.
  EXPECT_EQ(
      summary->dump(),
      R"({"_record_type":"site_summary","aggregated_warnings":[{"affected_urls":["u1","u2"],"count":3,"key":"a","severity":"medium"},{"affected_urls":["u1"],"count":2,"key":"unknown","severity":"medium"}],"total_pages":2,"total_warnings":5})");
}

// The page has a "warnings" output with one entry but no "complete_analysis", and the record still
// counts 0: the separate output is not used here. Values the page lacks appear as null instead of
// being left out.
TEST(JsonlRecordTest, SummaryOfAPageWithoutAnalysis) {
  const PageWithOutputs entry = page("u", 404, {{"warnings", R"([{"key":"a"}])"}});
  std::string summary;
  StringSink sink(summary);
  write_jsonl_summary_record(PageObject(entry), entry, {}, sink);
  EXPECT_EQ(
      summary,
      R"({"redirected_to":null,"status_code":404,"ttfb_millis":null,"url":"u","warning_count":0,"warnings":[],"web_vitals_score":null})");
}

TEST(CsvRowTest, LaterOutputsFillOnlyWhatIsEmptyButWarningsReplace) {
  const PageWithOutputs entry = page(
      "u", 200,
      {{"complete_analysis",
        R"({"title":"T","total_word_count":-1,"web_vitals_score":87,"headings":{"h1":"no"},"warnings":[1,2,3,4,5]})"},
       {"content", R"({"word_count":9})"},
       {"metadata", R"({"title":"M","description":"D"})"},
       {"warnings", "[1,2,3,4,5,6,7]"}});
  // The title T stands, so M is ignored, while the empty description takes D. A word count of -1
  // is not accepted, which lets in the 9 from "content", and an h1 that is text gives 0. Warnings
  // work the other way: the first output's 5 is replaced by the 7 of the "warnings" output.
  const CsvRowData row = build_csv_row(entry.outputs);
  EXPECT_EQ(row.title, "T");
  EXPECT_EQ(row.description, "D");
  EXPECT_EQ(row.word_count, 9u);
  EXPECT_EQ(row.h1_count, 0u);
  EXPECT_EQ(row.warnings, 7u);
  EXPECT_EQ(row.web_vitals_score, 87.0);
  EXPECT_EQ(count_warnings(entry.outputs, 0), 7u);
  // An object is not a list of warnings, so the 3 passed in comes back.
  EXPECT_EQ(count_warnings(page("u", 200, {{"warnings", "{}"}}).outputs, 3), 3u);
}

TEST(BrokenLinksTest, SlashVariantsAndStatusZero) {
  const std::string links =
      R"({"link_analysis":[)"
      R"({"url":"https://a/x","anchor_text":"x","is_internal":true,"is_file":false},)"
      R"({"url":"https://a/y//","anchor_text":"y","is_internal":true,"is_file":false},)"
      R"({"url":"https://a/z","anchor_text":"z","is_internal":true,"is_file":false},)"
      R"({"url":"https://a/r","anchor_text":"r","is_internal":true,"is_file":false}]})";
  // The link x is found under x/, and y// under y. The exact row for z has status 0, which is no
  // answer, so the 400 of z/ is reported. The two rows of r give no line: its 404 does not stand
  // beside the later 399. So z and r also fix the limit, with 400 reported and 399 not.
  const std::vector<PageWithOutputs> pages = {
      page("https://a/", 200, {{"complete_analysis", links}}),
      page("https://a/x/", 404),
      page("https://a/y", 500),
      page("https://a/z", 0),
      page("https://a/z/", 400),
      page("https://a/r", 404),
      page("https://a/r", 399),
  };
  testing::TempDir dir;
  const std::string path = dir.file("b.csv").string();
  ASSERT_TRUE(write_broken_links_csv(pages, path).ok());
  EXPECT_EQ(testing::TempDir::read(path),
            "Page URL,Broken Link URL,Anchor Text,Status Code,Issue\n"
            "https://a/,https://a/x,x,404,HTTP Error 404\n"
            "https://a/,https://a/y//,y,500,HTTP Error 500\n"
            "https://a/,https://a/z,z,400,HTTP Error 400\n");
}

// A page holding link records for `records` (url, anchor) and, when given, `outgoing` as its
// whole stored list of links.
PageWithOutputs linking_page(const std::string& url,
                             const std::vector<std::pair<std::string, std::string>>& records,
                             std::optional<std::vector<std::string>> outgoing = std::nullopt) {
  // Nothing is escaped here, so a URL or an anchor must be given in its JSON form. The carriage
  // return case relies on this: its literal holds a backslash and an r, which JSON reads as one
  // control character.
  std::string links = R"({"link_analysis":[)";
  for (const auto& [target, anchor] : records) {
    // The text ends in a brace only after a record was added, so commas fall between records and
    // an empty list stays valid.
    if (links.back() == '}') links += ',';
    links += R"({"anchor_text":")" + anchor + R"(","is_file":false,"is_internal":true,"url":")" +
             target + R"("})";
  }
  links += "]}";
  PageWithOutputs entry = page(url, 200, {{"complete_analysis", links}});
  // Without a list the field stays as page() left it, which differs from an empty list: that would
  // be stored as [].
  if (outgoing) {
    std::string list = "[";
    for (const std::string& target : *outgoing) {
      if (list.size() > 1) list += ',';
      list += '"' + target + '"';
    }
    entry.page.outgoing_links = list + "]";
  }
  return entry;
}

// The target is stored as given, a fragment included. There are no outputs, so the entry brings no
// link records of its own.
PageWithOutputs redirect(const std::string& url, int status, const std::string& target) {
  PageWithOutputs entry = page(url, status);
  entry.page.redirected_to = target;
  return entry;
}

// A 404 page whose template links `target`.
PageWithOutputs error_page_linking(const std::string& url, const std::string& target) {
  // The link is in both the records and the stored list, so it could be picked up from either. The
  // case that uses it expects no line for it: only the link leading to the 404 page is reported.
  PageWithOutputs entry = linking_page(url, {{target, "help"}}, std::vector<std::string>{target});
  entry.page.status_code = 404;
  return entry;
}

// A 3xx answer whose body links `link`, with `target` as its stored redirect target when it has
// one.
PageWithOutputs answer_linking(const std::string& url, int status,
                               std::optional<std::string> target, const std::string& link) {
  PageWithOutputs entry = linking_page(url, {{link, "body"}}, std::vector<std::string>{link});
  // linking_page() builds a 200 page, so the status is set afterwards. The cases below pair 302
  // with a target, where the body's link is not listed, and 300 without one, where it is.
  entry.page.status_code = status;
  entry.page.redirected_to = std::move(target);
  return entry;
}

// A page linking https://a/c0, and the chain the crawl stored from there: `redirects` redirects
// c0 -> c1 -> ..., the last one's row with `end_status` when the crawl fetched it (a status of
// 0 leaves it out, where the crawl stopped following).
std::vector<PageWithOutputs> linked_chain(int redirects, int end_status) {
  // For example, 2 redirects and status 200 give four entries: the start page, c0 -> c1, c1 -> c2
  // and the page c2.
  std::vector<PageWithOutputs> pages{linking_page("https://a/", {{"https://a/c0", "c"}})};
  for (int at = 0; at < redirects; ++at) {
    pages.push_back(
        redirect("https://a/c" + std::to_string(at), 302, "https://a/c" + std::to_string(at + 1)));
  }
  // Redirects are numbered from 0, so the last one points at their count: 20 redirects use c0 to
  // c19 and end at c20.
  if (end_status != 0) pages.push_back(page("https://a/c" + std::to_string(redirects), end_status));
  return pages;
}

// Each (page, link) pair whose target the crawl fetched and found broken, however the link was
// written or reached: the rows below the header, for the pages given.
struct BrokenCase {
  // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<PageWithOutputs> pages;
  // CSV lines without line ends, already quoted where a field needs it, in the order the report
  // writes them. An empty list means the file holds the header alone.
  std::vector<std::string> rows;
};

// GoogleTest finds this through the argument's namespace; without it a failing case would be
// described by the struct's raw bytes.
void PrintTo(const BrokenCase& row, std::ostream* out) { *out << row.name; }

class BrokenLinkCasesTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenLinkCasesTest, ListsEachBrokenLinkOnceForEachTimeAPageHoldsIt) {
  testing::TempDir dir;
  const std::string path = dir.file("b.csv").string();
  ASSERT_TRUE(write_broken_links_csv(GetParam().pages, path).ok());
  std::string expected = "Page URL,Broken Link URL,Anchor Text,Status Code,Issue\n";
  for (const std::string& row : GetParam().rows) expected += row + "\n";
  EXPECT_EQ(testing::TempDir::read(path), expected);
}

// After 20 redirects the end page still decides: 200 gives no line, 404 gives one. With 21 the
// chain is reported even if c21 answers 200. A loop line names the first address met twice and has
// the status of the redirect leading back to it: in -> l1 -> l2 -> l3 -> l1 gives l1 and the 308
// of l3. The fragment in l3#x is ignored to find l3, but a link is printed with its own. Links
// found only in the stored list follow the records, with an empty anchor.
INSTANTIATE_TEST_SUITE_P(
    Links, BrokenLinkCasesTest,
    ::testing::Values(
        BrokenCase{"WithAFragment",
                   {linking_page("https://a/",
                                 {{"https://a/gone#part", "g"}, {"https://a/gone#other", "h"}},
                                 std::vector<std::string>{"https://a/gone"}),
                    page("https://a/gone", 404)},
                   {"https://a/,https://a/gone#part,g,404,HTTP Error 404",
                    "https://a/,https://a/gone#other,h,404,HTTP Error 404"}},
        BrokenCase{
            "WithAFragmentAndTheSlashVariant",
            {linking_page("https://a/", {{"https://a/dir#top", "d"}}), page("https://a/dir/", 410)},
            {"https://a/,https://a/dir#top,d,410,HTTP Error 410"}},
        BrokenCase{"FoundThenNotFound",
                   {linking_page("https://a/", {{"https://a/old", "o"}}),
                    redirect("https://a/old", 302, "https://a/errors/notfound.html"),
                    page("https://a/errors/notfound.html", 404)},
                   {"https://a/,https://a/old,o,404,HTTP Error 404 after a redirect to "
                    "https://a/errors/notfound.html"}},
        BrokenCase{
            "MovedThenTemporaryThenGone",
            {linking_page("https://a/", {{"https://a/one", "1"}}),
             redirect("https://a/one", 301, "https://a/two"),
             redirect("https://a/two", 307, "https://a/three#x"), page("https://a/three#x", 410)},
            {"https://a/,https://a/one,1,410,HTTP Error 410 after 2 redirects to "
             "https://a/three#x"}},
        BrokenCase{"ARedirectThatEndsWell",
                   {linking_page("https://a/", {{"https://a/moved", "m"}}),
                    redirect("https://a/moved", 301, "https://a/new"), page("https://a/new", 200)},
                   {}},
        BrokenCase{"ARedirectToAPageNotFetched",
                   {linking_page("https://a/", {{"https://a/moved", "m"}}),
                    redirect("https://a/moved", 301, "https://a/never")},
                   {}},
        BrokenCase{"ALoopOfTwo",
                   {linking_page("https://a/", {{"https://a/l1", "l"}}),
                    redirect("https://a/l1", 302, "https://a/l2"),
                    redirect("https://a/l2", 302, "https://a/l1")},
                   {"https://a/,https://a/l1,l,302,Redirect loop at https://a/l1"}},
        BrokenCase{"ALoopOfThreeEnteredHalfway",
                   {linking_page("https://a/", {{"https://a/in", "i"}}),
                    redirect("https://a/in", 301, "https://a/l1"),
                    redirect("https://a/l1", 301, "https://a/l2"),
                    redirect("https://a/l2", 307, "https://a/l3#x"),
                    redirect("https://a/l3", 308, "https://a/l1")},
                   {"https://a/,https://a/in,i,308,Redirect loop at https://a/l1"}},
        // The crawl stored no answer for the folder /docs/: its HTML repeats /docs/index.html.
        // The redirect ends there, whichever way the page links the folder.
        BrokenCase{"AFolderRedirectToAPageThatRepeatsAnother",
                   {linking_page("https://a/", {{"https://a/docs/index.html", "i"},
                                                {"https://a/docs", "d"},
                                                {"https://a/docs/", "s"}}),
                    page("https://a/docs/index.html", 200),
                    redirect("https://a/docs", 301, "https://a/docs/")},
                   {}},
        BrokenCase{"AFolderRedirectToAPageRobotsForbids",
                   {linking_page("https://a/", {{"https://a/priv", "p"}}),
                    redirect("https://a/priv", 301, "https://a/priv/"), page("https://a/priv/", 0)},
                   {}},
        BrokenCase{"AFolderRedirectToAPageThatFailed",
                   {linking_page("https://a/", {{"https://a/fail", "f"}}),
                    redirect("https://a/fail", 301, "https://a/fail/")},
                   {}},
        BrokenCase{"ATrailingSlashLoop",
                   {linking_page("https://a/", {{"https://a/a", "a"}}),
                    redirect("https://a/a", 301, "https://a/a/"),
                    redirect("https://a/a/", 301, "https://a/a")},
                   {"https://a/,https://a/a,a,301,Redirect loop at https://a/a"}},
        BrokenCase{"ARedirectToItself",
                   {linking_page("https://a/", {{"https://a/self", "s"}}),
                    redirect("https://a/self", 301, "https://a/self")},
                   {"https://a/,https://a/self,s,301,Redirect loop at https://a/self"}},
        BrokenCase{"TwentyOneRedirects",
                   linked_chain(21, 0),
                   {"https://a/,https://a/c0,c,302,\"More than 20 redirects, the last to "
                    "https://a/c21\""}},
        BrokenCase{"TwentyOneRedirectsThenAPage",
                   linked_chain(21, 200),
                   {"https://a/,https://a/c0,c,302,\"More than 20 redirects, the last to "
                    "https://a/c21\""}},
        BrokenCase{"TwentyRedirectsThenAPage", linked_chain(20, 200), {}},
        BrokenCase{
            "TwentyRedirectsThenAnError",
            linked_chain(20, 404),
            {"https://a/,https://a/c0,c,404,HTTP Error 404 after 20 redirects to https://a/c20"}},
        BrokenCase{
            "AnErrorPageLinkingAMissingPage",
            {linking_page("https://a/", {{"https://a/gone", "g"}}),
             error_page_linking("https://a/gone", "https://a/help"), page("https://a/help", 404)},
            {"https://a/,https://a/gone,g,404,HTTP Error 404"}},
        // A browser never shows a redirect's body: only the link to the redirect is listed.
        BrokenCase{
            "ARedirectWhoseBodyLinksAMissingPage",
            {linking_page("https://a/", {{"https://a/old", "o"}}),
             answer_linking("https://a/old", 302, "https://a/gone.html", "https://a/gone.html"),
             page("https://a/gone.html", 404)},
            {"https://a/,https://a/old,o,404,HTTP Error 404 after a redirect to "
             "https://a/gone.html"}},
        // A 300 without a target leads nowhere: a browser shows its body, as any page's.
        BrokenCase{"AMultipleChoicesWithoutATargetLinkingAMissingPage",
                   {linking_page("https://a/", {{"https://a/choose", "c"}}),
                    answer_linking("https://a/choose", 300, std::nullopt, "https://a/a.html"),
                    page("https://a/a.html", 404)},
                   {"https://a/choose,https://a/a.html,body,404,HTTP Error 404"}},
        BrokenCase{"AnAnchorTextWithACarriageReturn",
                   {linking_page("https://a/", {{"https://a/gone", "one\\rtwo"}}),
                    page("https://a/gone", 410)},
                   {"https://a/,https://a/gone,\"one\rtwo\",410,HTTP Error 410"}},
        BrokenCase{"LinksPastTheRecords",
                   {linking_page("https://a/", {{"https://a/g1", "first"}},
                                 std::vector<std::string>{"https://a/g1", "https://a/ok",
                                                          "https://a/g2", "https://a/g3"}),
                    page("https://a/g1", 404), page("https://a/ok", 200), page("https://a/g2", 404),
                    redirect("https://a/g3", 301, "https://a/g1")},
                   {"https://a/,https://a/g1,first,404,HTTP Error 404",
                    "https://a/,https://a/g2,,404,HTTP Error 404",
                    "https://a/,https://a/g3,,404,HTTP Error 404 after a redirect to "
                    "https://a/g1"}},
        BrokenCase{"TheSameLinkTwice",
                   {linking_page("https://a/", {{"https://a/g", "one"}, {"https://a/g", "two"}},
                                 std::vector<std::string>{"https://a/g"}),
                    page("https://a/g", 500)},
                   {"https://a/,https://a/g,one,500,HTTP Error 500",
                    "https://a/,https://a/g,two,500,HTTP Error 500"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::output
