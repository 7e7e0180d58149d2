// The crawl's field-data step against a loopback stand-in for the Chrome UX Report API: which
// targets are asked, what is logged, what is stored, and that the key leaks nowhere.
#include "crawl_logic/collect_field_vitals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crawl_logic/field_data_targets.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/storage/crawl_metadata_record.h"
#include "quarnel/storage/page_record.h"
#include "quarnel/storage/statements_pages.h"
#include "quarnel/storage/statements_sessions.h"
#include "support/http_server.h"
#include "support/log_lines.h"

namespace tarvelin {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RecordedRequest;
using testing::Response;

constexpr char kSession[] = "1767225600-abc123";
constexpr char kQueryPath[] = "/v1/records:queryRecord";
// The "+" and "/" are there so that percent-encoding changes the key: "+" becomes "%2B" and "/"
// becomes "%2F". The key therefore has two spellings, and a leak check has to look for both.
constexpr char kKey[] = "field-key+/42";
constexpr char kEncodedKey[] = "field-key%2B%2F42";
constexpr char kSite[] = "https://shop.test";

// Builds a 200 body by pasting text. `lcp` goes in unquoted, so it must be a valid JSON number
// such as "3000". `extra_metrics` lands inside "metrics" right after the LCP entry, so it must
// start with a comma when it isn't empty. The collection period has only a last date, which is why
// the stored row below shows a null "period_first".
std::string record_body(const std::string& lcp, const std::string& extra_metrics = "") {
  return R"({"record":{"metrics":{"largest_contentful_paint":{"percentiles":{"p75":)" + lcp + "}}" +
         extra_metrics + R"(},"collectionPeriod":{"lastDate":{"year":2025,"month":1,"day":28}}}})";
}

Response json(int status, std::string body) {
  return Response(status, std::move(body), {{"Content-Type", "application/json"}});
}

// The target a request asks about: its "url" or "origin".
std::string target_of(const RecordedRequest& request) {
  // With exceptions turned off, a malformed body parses to a discarded value, for which `contains`
  // is false. The function then returns the "<bad body" text, which matches no registered reply
  // and shows up readably in a failed `queried()` comparison.
  const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.contains("url")) return body["url"].get<std::string>();
  if (body.contains("origin")) return body["origin"].get<std::string>();
  return "<bad body " + request.body + ">";
}

// Gives each test its own crawl database with a metadata row, filled session slots and a loopback
// API. A test adds pages and replies, calls `run()`, then checks three things: the requests the
// server recorded, the log lines received and the rows in the database.
class FieldDataStepTest : public LogTest {
 protected:
  FieldDataStepTest() {
    auto database = storage::open_crawl_database(dir_.file("crawl.db").string());
    // Fatal assertions return from the enclosing function without a value, so a constructor can't
    // use them. This check records the failure and carries on.
    EXPECT_TRUE(database) << database.error().message();
    EXPECT_TRUE(storage::insert_crawl_metadata(
        *database, storage::CrawlMetadataRecord::create(kSession, std::string(kSite) + "/",
                                                        "26.11.18", "{}")));
    session_.database->put(std::move(database).value());
    session_.session_id->put(kSession);
    // The reply is looked up when a request arrives, not when the route is set, so tests can
    // register replies after the fixture is built.
    api_.route("POST", kQueryPath, Response::computed([this](const RecordedRequest& request) {
                 const std::lock_guard lock(replies_mutex_);
                 const auto found = replies_.find(target_of(request));
                 // A target with no registered reply gets a 404, which the step counts as having
                 // too little traffic. Tests rely on this for pages whose answer doesn't matter.
                 return found == replies_.end() ? json(404, "{}") : found->second;
               }));
    settings_.client = {api_.url(kQueryPath), std::chrono::seconds(5)};
    // A tiny gap keeps the multi-page tests quick. The spacing test puts the built-in interval
    // back.
    settings_.query_interval = std::chrono::milliseconds(1);
  }

  // The first dereference opens what `read()` returns and the second opens the value inside it, so
  // the slot must already hold a database. The constructor sees to that.
  const storage::CrawlDatabase& database() const { return **session_.database->read(); }

  std::int64_t add_page(const std::string& url, int status = 200) {
    const auto page =
        storage::PageRecord::create(url, "<html></html>", {}, {}, status, "{}", "26.11.18",
                                    std::nullopt, std::nullopt, std::nullopt);
    auto id = storage::insert_page(database(), page, kSession);
    EXPECT_TRUE(id) << id.error().message();
    return id ? *id : 0;
  }

  void add_warnings(std::int64_t page_id, const std::vector<WarningOutput>& issues) {
    ASSERT_TRUE(storage::insert_analyzer_output(
        database(), storage::AnalyzerOutputRecord::create(page_id, "warnings",
                                                          warning_outputs_to_value(issues))));
  }

  // The target must match the request text exactly: the origin has no trailing slash, while the
  // home page does, so the two can have different replies. A second call for the same target
  // replaces the first reply.
  void reply(const std::string& target, Response response) {
    const std::lock_guard lock(replies_mutex_);
    replies_.insert_or_assign(target, std::move(response));
  }

  void run(std::uint64_t url_count = 50, FormFactor form_factor = FormFactor::kAll,
           const std::string& start_url = std::string(kSite) + "/") {
    collect_field_vitals(kKey, form_factor, url_count, start_url, session_, settings_);
  }

  std::vector<std::string> queried() const {
    std::vector<std::string> targets;
    for (const RecordedRequest& request : api_.requests()) targets.push_back(target_of(request));
    return targets;
  }

  // Maps analyzer names to their stored text for one page. A page without outputs gives an empty
  // map, and so does a failed read, though that also fails the test. If a name came back twice,
  // `emplace` would keep the first.
  std::map<std::string, std::string> outputs(std::int64_t page_id) const {
    std::map<std::string, std::string> named;
    auto read = storage::get_analyzer_outputs(database(), page_id);
    EXPECT_TRUE(read);
    if (read) {
      for (const auto& output : *read) named.emplace(output.analyzer_name, output.output_data);
    }
    return named;
  }

  std::vector<WarningOutput> stored_warnings(std::int64_t page_id) const {
    const auto named = outputs(page_id);
    const auto found = named.find("warnings");
    if (found == named.end()) return {};
    auto read = read_warning_outputs(found->second);
    EXPECT_TRUE(read);
    return read ? *read : std::vector<WarningOutput>{};
  }

  crawler::SessionSlots session_;
  // The replies outlive the server, whose threads read them until it stops.
  std::mutex replies_mutex_;
  std::map<std::string, Response> replies_;
  testing::TestHttpServer api_;
  FieldDataSettings settings_;
};

// The deep page is inserted before the shallow one, so the expected order can't come from
// insertion order. The 301 page is neither queried nor counted, which leaves three URLs plus the
// origin.
TEST_F(FieldDataStepTest, QueriesTheOriginThenThePagesAndStoresEachRecordWithItsRow) {
  const std::int64_t home = add_page(std::string(kSite) + "/");
  const std::int64_t deep = add_page(std::string(kSite) + "/a/b");
  const std::int64_t shallow = add_page(std::string(kSite) + "/a");
  add_page(std::string(kSite) + "/moved", 301);
  reply(kSite,
        json(200,
             record_body("3000", R"(,"cumulative_layout_shift":{"percentiles":{"p75":"0.3"}})")));
  reply(std::string(kSite) + "/", json(200, record_body("4200")));
  reply(std::string(kSite) + "/a", json(404, "{}"));

  run();

  // "/a" has an explicit 404 and "/a/b" gets the default one, so the summary counts two records
  // (the origin and the home page) and two targets with too little traffic.
  EXPECT_THAT(queried(), ElementsAre(kSite, std::string(kSite) + "/", std::string(kSite) + "/a",
                                     std::string(kSite) + "/a/b"));
  EXPECT_THAT(received_lines(),
              ElementsAre("Requesting field performance data for 3 URLs plus the origin.",
                          "Field performance data: 2 records found, 2 targets had too little "
                          "traffic to report."));

  // The home page's record is on the home page's row, though the origin's row has its URL.
  EXPECT_EQ(outputs(home).at("field_vitals"),
            R"({"cls":null,"fcp_ms":null,"form_factor":"All","inp_ms":null,)"
            R"("key":"https://shop.test/","lcp_ms":4200.0,"period_first":null,)"
            R"("period_last":"2025-01-28","scope":"Url","ttfb_ms":null})");
  EXPECT_THAT(stored_warnings(home),
              ElementsAre(::testing::Field(&WarningOutput::key, "field_vitals.lcp_poor")));
  EXPECT_TRUE(outputs(shallow).empty());
  EXPECT_TRUE(outputs(deep).empty());

  auto rows = storage::get_session_pages(database(), kSession);
  ASSERT_TRUE(rows);
  // Four rows come from `add_page`, and the step adds the fifth for the origin. That row shares
  // the home page's URL, so it has to be found by its status code of 0.
  ASSERT_EQ(rows->size(), 5u);
  const auto origin_row_at = std::find_if(rows->begin(), rows->end(),
                                          [](const auto& row) { return row.status_code == 0; });
  ASSERT_NE(origin_row_at, rows->end());
  const storage::PageRecord& origin_row = *origin_row_at;
  EXPECT_EQ(origin_row.url, std::string(kSite) + "/");
  EXPECT_EQ(origin_row.status_code, 0);
  EXPECT_EQ(origin_row.crawl_config, R"({"field_vitals":true})");
  const auto origin_outputs = outputs(*origin_row.id);
  EXPECT_THAT(origin_outputs.at("field_vitals"), HasSubstr(R"("scope":"Origin")"));
  const auto origin_issues = stored_warnings(*origin_row.id);
  ASSERT_EQ(origin_issues.size(), 1u);
  // The units change on the way into the message: the CLS sent as the string "0.3" prints as
  // 0.300, and the LCP of 3000 ms prints as 3.00s.
  EXPECT_THAT(origin_issues[0].message, HasSubstr("real users experience CLS 0.300, LCP 3.00s."));
}

// An LCP of 1800 ms contradicts the lab finding on the fast page, so that issue drops from high to
// medium. At 2600 ms the slow page's lab issue stays high and a field issue is added. The title
// issue has nothing to do with speed and must keep its severity.
TEST_F(FieldDataStepTest, FieldDataLowersOnlyTheLabIssuesItContradicts) {
  const std::int64_t fast = add_page(std::string(kSite) + "/fast");
  const std::int64_t slow = add_page(std::string(kSite) + "/slow");
  const WarningOutput lab{"Render-blocking scripts", "web_vitals.found_blocking_scripts",
                          std::nullopt, Severity::kHigh};
  const WarningOutput other{"Missing title", "metadata.missing_title", std::nullopt,
                            Severity::kHigh};
  add_warnings(fast, {lab, other});
  add_warnings(slow, {lab});
  reply(std::string(kSite) + "/fast", json(200, record_body("1800")));
  reply(std::string(kSite) + "/slow", json(200, record_body("2600")));

  run();

  const auto fast_issues = stored_warnings(fast);
  // Still two issues: a good field record lowers the lab issue but adds none of its own.
  ASSERT_EQ(fast_issues.size(), 2u);
  EXPECT_EQ(fast_issues[0].severity, Severity::kMedium);
  EXPECT_EQ(fast_issues[1].severity, Severity::kHigh);
  const auto slow_issues = stored_warnings(slow);
  // The field issue is appended after the existing one, so the lab issue keeps index 0.
  ASSERT_EQ(slow_issues.size(), 2u);
  EXPECT_EQ(slow_issues[0].severity, Severity::kHigh);
  EXPECT_EQ(slow_issues[1].key, "field_vitals.lcp_needs_improvement");
  EXPECT_EQ(slow_issues[1].severity, Severity::kMedium);
}

TEST_F(FieldDataStepTest, SixtyPagesQueryTheOriginAndTheFiftyShallowest) {
  std::vector<std::string> expected{kSite};
  for (int i = 0; i < 60; ++i) {
    // Depth 1 for the first 45, depth 2 for the rest; inserted deepest first.
    const int n = 59 - i;
    // The loop runs n from 59 down to 0, so "/d/p59" is inserted first and "/p0" last, the reverse
    // of the order the step should choose.
    const std::string url = n < 45 ? std::string(kSite) + "/p" + std::to_string(n)
                                   : std::string(kSite) + "/d/p" + std::to_string(n);
    add_page(url);
  }
  // At equal depth the shorter URL comes first, so "/p0" to "/p9" precede "/p10" to "/p44". Plain
  // byte order would put "/p10" before "/p2". These 45 pages leave room for five at depth 2,
  // "/d/p45" to "/d/p49", and the last ten pages are dropped.
  for (int n = 0; n < 10; ++n) expected.push_back(std::string(kSite) + "/p" + std::to_string(n));
  for (int n = 10; n < 45; ++n) expected.push_back(std::string(kSite) + "/p" + std::to_string(n));
  for (int n = 45; n < 50; ++n) expected.push_back(std::string(kSite) + "/d/p" + std::to_string(n));

  run();

  EXPECT_EQ(queried(), expected);
  EXPECT_THAT(received_lines(),
              Contains("Requesting field performance data for 50 URLs plus the origin."));
}

TEST_F(FieldDataStepTest, QueriesAreSpacedByTheInterval) {
  settings_.query_interval = FieldDataSettings::built_in().query_interval;
  add_page(std::string(kSite) + "/a");
  add_page(std::string(kSite) + "/b");

  run();

  const auto requests = api_.requests();
  ASSERT_EQ(requests.size(), 3u);
  // Three requests give two gaps. Only a lower bound is checked, so a slow run that widens the
  // gaps still passes.
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_GE(requests[i].arrival - requests[i - 1].arrival, std::chrono::milliseconds(450));
  }
}

// The origin is asked first, so a 429 there means "/a" is never requested. The summary line is
// still written, and the target that hit the limit counts neither as a record nor as having too
// little traffic.
TEST_F(FieldDataStepTest, RateLimitOnTheFirstQueryStopsEverything) {
  add_page(std::string(kSite) + "/a");
  reply(kSite, json(429, R"({"error":{"message":"Quota exceeded"}})"));

  run();

  EXPECT_EQ(api_.request_count(), 1u);
  EXPECT_THAT(received_lines(),
              ElementsAre("Requesting field performance data for 1 URLs plus the origin.",
                          "The CrUX API quota is exhausted (150 queries per minute). Stopping "
                          "field data collection for this crawl; 0 records were already "
                          "collected.",
                          "Field performance data: 0 records found, 0 targets had too little "
                          "traffic to report."));
}

// The targets go in the order origin, "/a", "/b", "/c". The origin yields a record, "/a" gets the
// default 404 and "/b" is refused, so "/c" is never asked. The summary keeps the one record and
// one miss gathered before the stop.
TEST_F(FieldDataStepTest, RefusedKeyAtTheThirdTargetStopsWithTheCountsSoFar) {
  add_page(std::string(kSite) + "/a");
  add_page(std::string(kSite) + "/b");
  add_page(std::string(kSite) + "/c");
  reply(kSite, json(200, record_body("1000")));
  reply(
      std::string(kSite) + "/b",
      json(
          403,
          R"({"error":{"message":"API key not valid.","details":[{"reason":"API_KEY_INVALID"}]}})"));

  run();

  EXPECT_EQ(api_.request_count(), 3u);
  EXPECT_THAT(received_lines(),
              ElementsAre("Requesting field performance data for 3 URLs plus the origin.",
                          "The CrUX API rejected the key: API key not valid.. Field performance "
                          "data was skipped.",
                          "Field performance data: 1 records found, 1 targets had too little "
                          "traffic to report."));
}

TEST_F(FieldDataStepTest, FailuresAreLoggedAndTheNextTargetFollows) {
  add_page(std::string(kSite) + "/a");
  add_page(std::string(kSite) + "/b");
  reply(kSite, json(400, R"({"error":{"message":"Invalid origin"}})"));
  // Same status as the origin's reply, but a different message. The "data not found" text makes
  // this 400 count as too little traffic, so it gets no error line of its own.
  reply(std::string(kSite) + "/a",
        json(400, R"({"error":{"message":"chrome ux report data not found"}})"));
  reply(std::string(kSite) + "/b", Response::close_connection());

  run();

  const auto lines = received_lines();
  // The four lines are the opening line, one error each for the origin and "/b", and the summary.
  // "/a" appears only in the summary's count.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1],
            "Could not read field performance data for https://shop.test: Invalid origin");
  // Only the prefix is compared, because the rest describes a dropped connection and its wording
  // isn't fixed here.
  EXPECT_THAT(lines[2],
              HasSubstr("Could not read field performance data for https://shop.test/b: "));
  EXPECT_EQ(lines[3],
            "Field performance data: 0 records found, 1 targets had too little traffic to report.");
}

TEST_F(FieldDataStepTest, ServerThatNeverAnswersIsBoundedByTheTimeOut) {
  // The reply is held for 30 seconds and the client gives up after 300 ms. The 5-second limit
  // below leaves ample room for a slow machine while still proving that the run didn't wait for
  // the reply.
  settings_.client.timeout = std::chrono::milliseconds(300);
  reply(kSite, json(200, "{}").after(std::chrono::seconds(30)));

  const auto start = std::chrono::steady_clock::now();
  run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  const auto lines = received_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[1], HasSubstr("Could not read field performance data for https://shop.test: "));
}

TEST_F(FieldDataStepTest, BodyCarriesTheFormFactorAndTheEncodedKey) {
  // No pages were added, so the origin's request is the only one, and its body can be compared as
  // exact text.
  run(50, FormFactor::kPhone);
  const auto requests = api_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, std::string("key=") + kEncodedKey);
  EXPECT_EQ(requests[0].body, R"({"formFactor":"PHONE","origin":"https://shop.test"})");
}

TEST_F(FieldDataStepTest, NoOriginOrNoSessionMeansNoQueryAndNoLine) {
  // Two separate reasons to do nothing: a file URL has no web origin to ask about, and the second
  // run has a session slot with no id in it. Both must return before the opening line is logged.
  run(50, FormFactor::kAll, "file:///tmp/site.html");
  session_.session_id = std::make_shared<crawler::SharedSlot<std::string>>();
  run();
  EXPECT_EQ(api_.request_count(), 0u);
  EXPECT_TRUE(received_lines().empty());
}

TEST_F(FieldDataStepTest, ZeroUrlsQueriesTheOriginAlone) {
  add_page(std::string(kSite) + "/a");
  // The limit applies to pages only, so zero still leaves the origin to be asked.
  run(0);
  EXPECT_THAT(queried(), ElementsAre(kSite));
  EXPECT_THAT(received_lines(),
              Contains("Requesting field performance data for 0 URLs plus the origin."));
}

// Every failure path at once: no reply, refused key with the key echoed, server errors that
// echo it. The key must appear in no callback line, no log-file line and no stored row.
TEST_F(FieldDataStepTest, KeyAppearsNowhereAfterEveryFailurePath) {
  const std::string log_path = open_file("tarvelin.log");
  // Long enough for the answers that come at once, on a machine where the server's thread starts
  // late; the origin's never comes.
  settings_.client.timeout = std::chrono::seconds(3);
  add_page(std::string(kSite) + "/a");
  add_page(std::string(kSite) + "/b");
  add_page(std::string(kSite) + "/c");
  add_page(std::string(kSite) + "/d");
  const std::string echo = std::string("key ") + kKey + " or " + kEncodedKey;
  reply(kSite, json(200, "{}").after(std::chrono::seconds(30)));
  reply(std::string(kSite) + "/a", Response::close_connection());
  reply(std::string(kSite) + "/b", json(500, R"({"error":{"message":")" + echo + R"("}})"));
  reply(std::string(kSite) + "/c", json(400, R"({"error":{"message":")" + echo + R"("}})"));
  // The refused key stops the run, so it must belong to the last target. The four page URLs have
  // equal depth and length, so byte order puts "/d" at the end, after the other failures have
  // happened.
  reply(std::string(kSite) + "/d", json(401, R"({"error":{"message":")" + echo + R"("}})"));

  run();

  // The origin plus four pages: this shows that each failure path was really taken before the
  // search for the key begins.
  EXPECT_EQ(api_.request_count(), 5u);
  std::ifstream file(log_path);
  std::stringstream text;
  text << file.rdbuf();
  // Shows that the log file was written and read back. Without it, the negative checks below would
  // also pass on an empty file.
  EXPECT_THAT(text.str(), HasSubstr("The CrUX API rejected the key"));
  for (const std::string& secret : {std::string(kKey), std::string(kEncodedKey)}) {
    EXPECT_THAT(text.str(), Not(HasSubstr(secret)));
    EXPECT_THAT(received_lines(), Not(Contains(HasSubstr(secret))));
  }
  set_log_file_setting("");
  // The database file and its write-ahead log, whichever holds the rows.
  std::stringstream bytes;
  for (const char* name : {"crawl.db", "crawl.db-wal"}) {
    std::ifstream db(dir_.file(name), std::ios::binary);
    if (db) bytes << db.rdbuf();
  }
  EXPECT_THAT(bytes.str(), Not(HasSubstr(kKey)));
  EXPECT_THAT(bytes.str(), Not(HasSubstr(kEncodedKey)));
}

// ---- Selection helpers ----

TEST(SortPagesByDepth, ShallowerThenShorterThenBytes) {
  // The "?q=1#x/y/z" URL comes first because slashes in a query or fragment don't add depth. The
  // trailing slash of "/b/" adds none either, so it sorts among the one-segment pages. "/ab",
  // "/b/" and "/zz" are equally long, which leaves byte order to decide. Duplicates are kept.
  const std::vector<std::string> urls{"https://a.test/b/c",        "https://a.test/zz",
                                      "https://a.test/?q=1#x/y/z", "https://a.test/ab",
                                      "https://a.test/b/",         "https://a.test/zz"};
  EXPECT_THAT(sort_pages_by_depth(urls, 10),
              ElementsAre("https://a.test/?q=1#x/y/z", "https://a.test/ab", "https://a.test/b/",
                          "https://a.test/zz", "https://a.test/zz", "https://a.test/b/c"));
  // The limit is applied after sorting, so this is the start of the full result above and not a
  // sorted copy of the first two inputs.
  EXPECT_THAT(sort_pages_by_depth(urls, 2),
              ElementsAre("https://a.test/?q=1#x/y/z", "https://a.test/ab"));
  EXPECT_TRUE(sort_pages_by_depth(urls, 0).empty());
}

struct OkPageCase {
  const char* url;
  int status;
  bool ok;
};

class IsOkHttpPageTest : public ::testing::TestWithParam<OkPageCase> {};

TEST_P(IsOkHttpPageTest, OnlyFetchedHttpPages) {
  storage::PageRecord row;
  row.url = GetParam().url;
  row.status_code = GetParam().status;
  EXPECT_EQ(is_ok_http_page(row), GetParam().ok);
}

// Both conditions must hold: an http or https scheme in any letter case, and a status of 200 among
// the codes tried. The status 0 row matters because the origin's own row carries that code and
// must not be picked as a page.
INSTANTIATE_TEST_SUITE_P(Rows, IsOkHttpPageTest,
                         ::testing::Values(OkPageCase{"https://a.test/", 200, true},
                                           OkPageCase{"HTTP://a.test/x", 200, true},
                                           OkPageCase{"https://a.test/", 301, false},
                                           OkPageCase{"https://a.test/", 404, false},
                                           OkPageCase{"https://a.test/", 0, false},
                                           OkPageCase{"ftp://a.test/", 200, false},
                                           OkPageCase{"not a url", 200, false}));

}  // namespace
}  // namespace tarvelin
