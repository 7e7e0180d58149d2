/*
 * Checks how field measurements of a page are combined with its lab issues and stored in a crawl
 * database. The first tests call the pure parts directly: the severity rule, the mapping from
 * issue key to metric, the JSON form of a record and the page URL of an origin. The rest share a
 * fixture that opens a database file, registers one session and then adds pages and outputs to it,
 * since a page needs its session and an output needs its page. Those tests run the storing
 * functions and read the rows back, either as parsed issues or as raw text where member order
 * matters. Database failures are observed only through the captured log lines.
 */
#include "quarnel/crawler/field_data_rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/field_vitals/field_metric.h"
#include "quarnel/field_vitals/lab_issue_lowering.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/crawl_metadata_record.h"
#include "quarnel/storage/page_record.h"
#include "quarnel/storage/statements_pages.h"
#include "quarnel/storage/statements_sessions.h"
#include "support/log_lines.h"

namespace tarvelin::crawler {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The fixture registers this session id before a test body runs, so pages added under it satisfy
// the foreign key.
constexpr char kSession[] = "1767225600-abc123";
// Ordered comparisons with NaN are false, so a NaN metric must not count as passing, and in JSON
// it has to become null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The link is left empty in each issue built here, so tests vary just the key, severity and
// message.
WarningOutput issue(std::optional<std::string> key, Severity severity,
                    std::string message = "lab issue") {
  // The initializer is positional: message, key, link, severity. The first two are both built from
  // strings, so swapping them could still compile and yield wrong issues.
  return WarningOutput{std::move(message), std::move(key), std::nullopt, severity};
}

// Metrics stay unset unless a test assigns them. With no metric present, no lab issue is lowered,
// which lets tests look at merging alone.
FieldVitals record_for(std::string key) {
  FieldVitals record;
  record.key = std::move(key);
  return record;
}

// ---- The lowering rule ----

TEST(LoweredSeverity, DropsOneLevelAndStopsAtLow) {
  // One step down per call, with low as the floor, so lowering an issue again can't leave the
  // severity range.
  EXPECT_EQ(lowered_severity(Severity::kCritical), Severity::kHigh);
  EXPECT_EQ(lowered_severity(Severity::kHigh), Severity::kMedium);
  EXPECT_EQ(lowered_severity(Severity::kMedium), Severity::kLow);
  EXPECT_EQ(lowered_severity(Severity::kLow), Severity::kLow);
}

// One row of the lowering table: a single issue with its stored severity, the three metrics of the
// page, and the severity expected afterwards. An empty metric means the field data has no value
// for it.
struct LoweringCase {
  const char* name;
  std::optional<std::string> key;
  Severity stored;
  std::optional<double> lcp_ms;
  std::optional<double> inp_ms;
  std::optional<double> cls;
  Severity expected;
};

class LabIssueLoweringTest : public ::testing::TestWithParam<LoweringCase> {};

// The list is changed in place, so the result is read from the same vector that was passed in.
TEST_P(LabIssueLoweringTest, LowersOnlyIssuesWhoseMetricPassesInTheField) {
  const LoweringCase& c = GetParam();
  FieldVitals record = record_for("https://a.test/");
  record.lcp_ms = c.lcp_ms;
  record.inp_ms = c.inp_ms;
  record.cls = c.cls;
  std::vector<WarningOutput> issues{issue(c.key, c.stored)};
  lower_lab_issues_passing_in_field(issues, record);
  EXPECT_EQ(issues[0].severity, c.expected);
}

constexpr auto kLow = Severity::kLow;
constexpr auto kMedium = Severity::kMedium;
constexpr auto kHigh = Severity::kHigh;
constexpr auto kCritical = Severity::kCritical;
// Serves for both a missing key and a missing metric, as nullopt converts to either optional type.
constexpr std::nullopt_t kNone = std::nullopt;

// The limits are inclusive: an LCP of 2500 lowers high to medium while 2600 leaves it, a CLS of
// 0.1 lowers critical to high while 0.1000001 changes nothing, and an INP of 200 passes while
// 200.5 does not. Only the metric tied to the key counts: in LcpMissing, INP and CLS both pass,
// yet the LCP issue stays high. The first field becomes part of the test name, so it must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabIssueLoweringTest,
    ::testing::Values(
        LoweringCase{"LcpPasses", "web_vitals.found_blocking_scripts", kHigh, 1800, kNone, kNone,
                     kMedium},
        LoweringCase{"LcpAtThreshold", "web_vitals.no_critical_css", kHigh, 2500, kNone, kNone,
                     kMedium},
        LoweringCase{"LcpFails", "web_vitals.found_blocking_scripts", kHigh, 2600, kNone, kNone,
                     kHigh},
        LoweringCase{"LcpMissing", "web_vitals.found_blocking_scripts", kHigh, kNone, 100, 0.01,
                     kHigh},
        LoweringCase{"LcpNotANumber", "web_vitals.lcp_missing_preload", kHigh, kNaN, kNone, kNone,
                     kHigh},
        LoweringCase{"ClsAtThresholdLowStaysLow", "web_vitals.image_missing_dimensions", kLow,
                     kNone, kNone, 0.1, kLow},
        LoweringCase{"ClsAtThresholdCritical", "web_vitals.image_missing_dimensions", kCritical,
                     kNone, kNone, 0.1, kHigh},
        LoweringCase{"ClsJustAbove", "web_vitals.font_missing_display", kHigh, kNone, kNone,
                     0.1000001, kHigh},
        LoweringCase{"InpPasses", "web_vitals.document_write_blocks_parsing", kMedium, kNone, 200,
                     kNone, kLow},
        LoweringCase{"InpFails", "web_vitals.potential_long_task", kMedium, kNone, 200.5, kNone,
                     kMedium},
        LoweringCase{"OtherMetricPasses", "web_vitals.heavy_computation", kHigh, 100, kNone, 0.0,
                     kHigh},
        LoweringCase{"KeyOfNoMetric", "web_vitals.script_size_exceeds", kHigh, 100, 100, 0.0,
                     kHigh},
        LoweringCase{"OtherCategory", "meta.title_too_long", kHigh, 100, 100, 0.0, kHigh},
        LoweringCase{"KeyComparedExactly", "Web_vitals.found_blocking_scripts", kHigh, 100, 100,
                     0.0, kHigh},
        LoweringCase{"NoKey", kNone, kHigh, 100, 100, 0.0, kHigh}),
    [](const auto& info) { return std::string(info.param.name); });

// Each key belongs to one metric, and that choice decides which measurement can lower the issue. A
// key moved to another metric here changes the severities stored for pages.
TEST(WebVitalsMetricOfKey, NamesTheMetricOfEachLabKey) {
  const std::vector<std::pair<const char*, FieldMetric>> keys{
      {"web_vitals.no_critical_css", FieldMetric::kLcp},
      {"web_vitals.lcp_missing_preload", FieldMetric::kLcp},
      {"web_vitals.critical_resource_late", FieldMetric::kLcp},
      {"web_vitals.found_blocking_scripts", FieldMetric::kLcp},
      {"web_vitals.lcp_image_missing_srcset", FieldMetric::kLcp},
      {"web_vitals.found_blocking_resources", FieldMetric::kLcp},
      {"web_vitals.lcp_image_missing_loading", FieldMetric::kLcp},
      {"web_vitals.lcp_video_missing_preload", FieldMetric::kLcp},
      {"web_vitals.lcp_text_missing_font_display", FieldMetric::kLcp},
      {"web_vitals.heavy_computation", FieldMetric::kInp},
      {"web_vitals.potential_long_task", FieldMetric::kInp},
      {"web_vitals.found_inline_handlers", FieldMetric::kInp},
      {"web_vitals.document_write_blocks_parsing", FieldMetric::kInp},
      {"web_vitals.font_missing_display", FieldMetric::kCls},
      {"web_vitals.image_missing_dimensions", FieldMetric::kCls},
      {"web_vitals.dynamic_content_missing_dimensions", FieldMetric::kCls},
  };
  for (const auto& [key, metric] : keys) EXPECT_EQ(web_vitals_metric_of_key(key), metric) << key;
  // The match is on the whole key: one trailing space is enough to find no metric, just as the
  // empty key finds none.
  EXPECT_EQ(web_vitals_metric_of_key("web_vitals.no_critical_css "), std::nullopt);
  EXPECT_EQ(web_vitals_metric_of_key(""), std::nullopt);
}

// ---- The stored JSON of a record ----

TEST(FieldVitalsValue, HoldsAllTenMembersInNameOrder) {
  // Unset members are written as null instead of being left out, and infinity and NaN turn into
  // null too, as JSON has no form for them. LCP is a double, so 4200 is written as 4200.0. No
  // database is involved; the record is created just for its serialized text.
  FieldVitals record = record_for("https://a.test/page");
  record.scope = Scope::kOrigin;
  record.form_factor = FormFactor::kPhone;
  record.lcp_ms = 4200;
  record.cls = 0.05;
  record.ttfb_ms = std::numeric_limits<double>::infinity();
  record.fcp_ms = kNaN;
  record.period_last = "2025-01-28";
  EXPECT_EQ(storage::AnalyzerOutputRecord::create(1, "field_vitals", field_vitals_to_value(record))
                .output_data,
            R"({"cls":0.05,"fcp_ms":null,"form_factor":"Phone","inp_ms":null,)"
            R"("key":"https://a.test/page","lcp_ms":4200.0,"period_first":null,)"
            R"("period_last":"2025-01-28","scope":"Origin","ttfb_ms":null})");
}

TEST(OriginPageUrl, EndsInExactlyOneSlash) {
  EXPECT_EQ(origin_page_url("https://a.test"), "https://a.test/");
  EXPECT_EQ(origin_page_url("https://a.test/"), "https://a.test/");
  EXPECT_EQ(origin_page_url("https://a.test:8443///"), "https://a.test:8443/");
  EXPECT_EQ(origin_page_url(""), "/");
  EXPECT_EQ(origin_page_url("//"), "/");
}

// ---- Rows in a crawl database ----

class FieldDataRowsTest : public LogTest {
 protected:
  // The database has to be open before the body inserts the session row. That row comes first
  // because adding a page under an unknown session fails on the foreign key.
  FieldDataRowsTest() : database_(open()) {
    EXPECT_TRUE(storage::insert_crawl_metadata(
        database_,
        storage::CrawlMetadataRecord::create(kSession, "https://a.test/", "26.11.18", "{}")));
  }

  // Runs while the members are being initialized, so it may use the base class's directory but not
  // database_. The error message is evaluated only when the expectation fails.
  storage::CrawlDatabase open() {
    auto database = storage::open_crawl_database(dir_.file("crawl.db").string());
    EXPECT_TRUE(database) << database.error().message();
    return std::move(database).value();
  }

  // Returns the new row's id, or 0 after recording a failure, so the test goes on and later checks
  // may fail as well.
  std::int64_t add_page(const std::string& url) {
    const auto page =
        storage::PageRecord::create(url, "<html></html>", {}, {}, 200, "{}", "26.11.18",
                                    std::nullopt, std::nullopt, std::nullopt);
    auto id = storage::insert_page(database_, page, kSession);
    EXPECT_TRUE(id) << id.error().message();
    return id ? *id : 0;
  }

  // Stores the issues as a page task does: the generic value, members sorted by name.
  void add_warnings(std::int64_t page_id, const std::vector<WarningOutput>& issues) {
    // Dumped to text and parsed again by add_output, so both helpers store through the same path.
    add_output(page_id, "warnings", warning_outputs_to_value(issues).dump());
  }

  // The text must be valid JSON, though it need not be a valid issue list; that is how unreadable
  // lists get stored. A failed assertion leaves only this helper, not the calling test.
  void add_output(std::int64_t page_id, const std::string& name, const std::string& json_text) {
    ASSERT_TRUE(storage::insert_analyzer_output(
        database_,
        storage::AnalyzerOutputRecord::create(page_id, name, nlohmann::json::parse(json_text))));
  }

  // A failed read is recorded and gives an empty list, so callers can loop without a check of
  // their own.
  std::vector<storage::AnalyzerOutputRecord> outputs(std::int64_t page_id) {
    auto read = storage::get_analyzer_outputs(database_, page_id);
    EXPECT_TRUE(read);
    return read ? *read : std::vector<storage::AnalyzerOutputRecord>{};
  }

  std::vector<std::string> output_names(std::int64_t page_id) {
    std::vector<std::string> names;
    for (const auto& output : outputs(page_id)) names.push_back(output.analyzer_name);
    return names;
  }

  // Looks at the first output named "warnings" and ignores later ones. A missing output or an
  // unreadable list records a failure and returns an empty list, so an empty result alone doesn't
  // show which case occurred.
  std::vector<WarningOutput> stored_warnings(std::int64_t page_id) {
    for (const auto& output : outputs(page_id)) {
      if (output.analyzer_name != "warnings") continue;
      auto read = read_warning_outputs(output.output_data);
      EXPECT_TRUE(read) << output.output_data;
      return read ? *read : std::vector<WarningOutput>{};
    }
    ADD_FAILURE() << "no warnings output";
    return {};
  }

  // Gives the text exactly as stored, because parsing it would hide member order and spacing. A
  // page with no such output gives an empty string, without a failure.
  std::string warnings_text(std::int64_t page_id) {
    for (const auto& output : outputs(page_id)) {
      if (output.analyzer_name == "warnings") return output.output_data;
    }
    return "";
  }

  // Uses a second connection to the same file for SQL that the storage functions are not used for
  // here. Schema changes such as a trigger live in the file, so database_ is bound by them too.
  void exec_raw(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.file("crawl.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  storage::CrawlDatabase database_;
};

// Both messages contain "real users", which one test searches for to recognize a merged list.
std::vector<WarningOutput> field_warnings() {
  return {issue("field_vitals.lcp_poor", kHigh, "slow for real users"),
          issue("field_vitals.cls_needs_improvement", kMedium, "shifts for real users")};
}

// With neither stored nor field issues there is nothing to list, so no empty warnings output is
// created.
TEST_F(FieldDataRowsTest, APageWithoutIssuesGetsOnlyTheFieldRecord) {
  const std::int64_t page = add_page("https://a.test/");
  store_analyzer_outputs(database_, page, record_for("https://a.test/"), {});
  EXPECT_THAT(output_names(page), ElementsAre("field_vitals"));
  EXPECT_TRUE(received_lines().empty());
}

// With no warnings output to update, a new one is inserted holding the field issues in the order
// given.
TEST_F(FieldDataRowsTest, FieldIssuesOfAPageWithoutIssuesBecomeItsWarnings) {
  const std::int64_t page = add_page("https://a.test/");
  store_analyzer_outputs(database_, page, record_for("https://a.test/"), field_warnings());
  EXPECT_THAT(output_names(page), ElementsAre("field_vitals", "warnings"));
  EXPECT_EQ(stored_warnings(page), field_warnings());
  // A new output is written in the generic form: members sorted by name.
  EXPECT_THAT(warnings_text(page),
              HasSubstr(R"({"key":"field_vitals.lcp_poor","link":null,)"
                        R"("message":"slow for real users","severity":"high"})"));
}

// An LCP of 1800 passes, so the blocking script issue drops from high to medium, while the title
// issue and the one without a key keep their severity. The field issues are appended with their
// severities unchanged.
TEST_F(FieldDataRowsTest, StoredIssuesAreLoweredAndFollowedByTheFieldIssues) {
  const std::int64_t page = add_page("https://a.test/");
  add_warnings(page, {issue("web_vitals.found_blocking_scripts", kHigh, "blocking"),
                      issue("meta.title_too_long", kHigh, "title"),
                      issue(std::nullopt, kCritical, "no key")});
  FieldVitals record = record_for("https://a.test/");
  record.lcp_ms = 1800;
  store_analyzer_outputs(database_, page, record, field_warnings());

  std::vector<WarningOutput> expected{
      issue("web_vitals.found_blocking_scripts", kMedium, "blocking"),
      issue("meta.title_too_long", kHigh, "title"), issue(std::nullopt, kCritical, "no key")};
  for (const WarningOutput& w : field_warnings()) expected.push_back(w);
  EXPECT_EQ(stored_warnings(page), expected);
  // The warnings output was inserted first yet is listed second, so this list does not follow
  // insertion order.
  EXPECT_THAT(output_names(page), ElementsAre("field_vitals", "warnings"));
}

// The list was stored with sorted members (key, link, message, severity) and comes back as
// message, key, link, severity. The text changes although no issue was lowered or added, so an
// existing list is rewritten regardless.
TEST_F(FieldDataRowsTest, ARewrittenListIsCompactInRecordOrderEvenWhenNothingChanged) {
  const std::int64_t page = add_page("https://a.test/");
  add_warnings(page, {issue("meta.title_too_long", kHigh, "title")});
  store_analyzer_outputs(database_, page, record_for("https://a.test/"), {});
  EXPECT_EQ(warnings_text(page),
            R"([{"message":"title","key":"meta.title_too_long","link":null,"severity":"high"}])");
}

TEST_F(FieldDataRowsTest, StoredIssuesThatDoNotReadAreReplacedByTheFieldIssues) {
  // One value is not a list and the other holds an issue without a message. Either way the old
  // content is dropped as a whole and the field issues take its place.
  for (const char* stored : {R"({"message":"not a list"})", R"([{"key":"no message"}])"}) {
    const std::int64_t page = add_page(std::string("https://a.test/") + stored);
    add_output(page, "warnings", stored);
    store_analyzer_outputs(database_, page, record_for("https://a.test/"), field_warnings());
    EXPECT_EQ(stored_warnings(page), field_warnings()) << stored;
  }
}

// Storing is not idempotent. Each call inserts another field record, lowers the issue again
// (critical to high, then high to medium) and appends the field issue once more, while the single
// warnings output is updated in place. A caller that wants one result must call once per page.
TEST_F(FieldDataRowsTest, StoringTwiceAppendsAndLowersTwice) {
  const std::int64_t page = add_page("https://a.test/");
  add_warnings(page, {issue("web_vitals.image_missing_dimensions", kCritical, "dims")});
  FieldVitals record = record_for("https://a.test/");
  record.cls = 0.1;
  const std::vector<WarningOutput> field{issue("field_vitals.lcp_poor", kHigh, "slow")};
  store_analyzer_outputs(database_, page, record, field);
  store_analyzer_outputs(database_, page, record, field);

  EXPECT_THAT(output_names(page), ElementsAre("field_vitals", "field_vitals", "warnings"));
  EXPECT_EQ(
      stored_warnings(page),
      (std::vector<WarningOutput>{issue("web_vitals.image_missing_dimensions", kMedium, "dims"),
                                  field[0], field[0]}));
}

TEST_F(FieldDataRowsTest, OnlyTheFirstWarningsOutputIsMerged) {
  const std::int64_t page = add_page("https://a.test/");
  add_warnings(page, {issue("meta.a", kLow, "first")});
  add_warnings(page, {issue("meta.b", kLow, "second")});
  store_analyzer_outputs(database_, page, record_for("https://a.test/"), field_warnings());
  // Counted over the raw outputs because stored_warnings would stop at the first one and miss a
  // second merged list.
  int merged = 0;
  for (const auto& output : outputs(page)) {
    if (output.analyzer_name == "warnings" &&
        output.output_data.find("real users") != std::string::npos) {
      ++merged;
    }
  }
  EXPECT_EQ(merged, 1);
}

// The failed insert of the field record does not stop the attempt to insert the warnings, hence
// two log lines for one call.
TEST_F(FieldDataRowsTest, DatabaseErrorsAreLoggedWithTheRecordKeyAndTheStepsGoOn) {
  // No page has this id: both inserts fail on the foreign key.
  store_analyzer_outputs(database_, 999, record_for("https://a.test/missing"), field_warnings());
  const std::vector<std::string> lines = received_lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    EXPECT_THAT(line, HasSubstr("Database error for https://a.test/missing: FOREIGN KEY"));
  }
}

// The trigger refuses updates but not inserts, so the new field record goes in while the change to
// the existing warnings fails. The old list must survive unchanged, and the record stays even
// though the second step failed.
TEST_F(FieldDataRowsTest, AFailedUpdateIsLoggedAfterTheRecordWasStored) {
  const std::int64_t page = add_page("https://a.test/");
  add_warnings(page, {issue("meta.title_too_long", kHigh, "title")});
  exec_raw(
      "CREATE TRIGGER refuse BEFORE UPDATE ON analyzer_outputs BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END");
  // The record key differs from the page's URL, so the log line shows which of the two is
  // reported.
  store_analyzer_outputs(database_, page, record_for("https://a.test/key"), field_warnings());

  // The expected text has a backslash followed by x1b, not the escape byte itself, around the
  // colour codes.
  EXPECT_THAT(received_lines(),
              ElementsAre("\\x1b[91mDatabase error for https://a.test/key: refused\\x1b[0m"));
  EXPECT_THAT(output_names(page), ElementsAre("field_vitals", "warnings"));
  EXPECT_EQ(stored_warnings(page),
            (std::vector<WarningOutput>{issue("meta.title_too_long", kHigh, "title")}));
}

// The origin's URL gains a slash and so equals that of the crawled home page. A separate page row
// must still be created, and the home page must receive no outputs.
TEST_F(FieldDataRowsTest, TheOriginGetsAPseudoPageBesideTheCrawledHomePage) {
  const std::int64_t home = add_page("https://a.test/");
  FieldVitals record = record_for("https://a.test");
  record.scope = Scope::kOrigin;
  store_page(database_, kSession, "https://a.test", record, field_warnings(),
             R"({"field_vitals":true})");

  auto pages = storage::get_session_pages(database_, kSession);
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 2u);
  // The size check above guards this index. The crawled page was added first, so the origin's page
  // is the second entry.
  const storage::PageRecord& origin = (*pages)[1];
  EXPECT_EQ(origin.url, "https://a.test/");
  EXPECT_EQ(origin.status_code, 0);
  EXPECT_EQ(origin.html_content, "");
  EXPECT_EQ(origin.request_headers, "{}");
  EXPECT_EQ(origin.response_headers, "{}");
  EXPECT_EQ(origin.crawl_config, R"({"field_vitals":true})");
  // The call passes no version, yet the page carries the same one as the session's metadata.
  EXPECT_EQ(origin.app_version, "26.11.18");
  EXPECT_FALSE(origin.redirected_to || origin.outgoing_links || origin.segment_name);
  EXPECT_NE(*origin.id, home);
  EXPECT_THAT(output_names(*origin.id), ElementsAre("field_vitals", "warnings"));
  EXPECT_EQ(stored_warnings(*origin.id), field_warnings());
  EXPECT_TRUE(output_names(home).empty());
}

// The unknown session makes the page insert fail on the foreign key. The log names the normalized
// page URL, not the given origin or the record key. A single line shows that no outputs were
// attempted afterwards, as they would have had no page to belong to.
TEST_F(FieldDataRowsTest, AFailedPseudoPageInsertLogsItsUrlAndStoresNothing) {
  store_page(database_, "no-such-session", "https://a.test///", record_for("https://a.test"),
             field_warnings(), "{}");
  const std::vector<std::string> lines = received_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("Database error for https://a.test/: FOREIGN KEY"));
  auto pages = storage::get_session_pages(database_, kSession);
  ASSERT_TRUE(pages);
  EXPECT_TRUE(pages->empty());
}

}  // namespace
}  // namespace tarvelin::crawler
