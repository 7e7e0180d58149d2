/*
 * Pins the exact texts that the storage records are made of: header maps, analyzer output, session
 * lists, vectors, n-gram counts, session ids and issue names. The tests call the record functions
 * directly and open no database. JSON is compared as whole strings, so a change in member order,
 * number spelling or escaping fails here. Texts that depend on the clock or on chance are matched
 * against a pattern by has_shape(), on which is_stamp() builds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/crawl_metadata_record.h"
#include "quarnel/storage/crawl_session_id.h"
#include "quarnel/storage/page_record.h"
#include "quarnel/storage/page_vector_record.h"
#include "quarnel/storage/serp_analysis_result.h"

namespace tarvelin::storage {
namespace {

// `text` matches `shape`, where '9' stands for any ASCII digit and 'x' for a lower-case hex
// digit; every other character stands for itself.
bool has_shape(std::string_view text, std::string_view shape) {
  // Equal lengths keep shape[i] in range in the loop below.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    if (shape[i] == '9'   ? !digit
        : shape[i] == 'x' ? !(digit || (c >= 'a' && c <= 'f'))
                          : c != shape[i]) {
      return false;
    }
  }
  return true;
}

// UTC with "+00:00", and a fraction of 3, 6 or 9 digits or none.
bool is_stamp(std::string_view text) {
  // Only the form is checked, not the ranges, so a month of 99 would pass. A fraction of two
  // digits, as in "2024-01-01T00:00:00.12+00:00", fits none of the four shapes.
  for (std::string_view shape :
       {"9999-99-99T99:99:99+00:00", "9999-99-99T99:99:99.999+00:00",
        "9999-99-99T99:99:99.999999+00:00", "9999-99-99T99:99:99.999999999+00:00"}) {
    if (has_shape(text, shape)) return true;
  }
  return false;
}

TEST(PageRecordTest, CreateWritesHeaderMapsAsJsonAndStampsTheTime) {
  // "x-quote" is given before "x-bytes" but expected after it, so the names come out sorted. The
  // lone byte 0xe9 is not valid UTF-8 and is replaced by U+FFFD, the bytes ef bf bd; those stand
  // in an ordinary literal of their own because a raw string takes no escapes.
  const auto record = PageRecord::create(
      "https://example.com/", "<p>x</p>", {},
      {{"content-type", "text/html"}, {"x-quote", "a\"b\\c\n"}, {"x-bytes", "caf\xe9"}}, 301, "{}",
      "26.11.18", "https://example.com/new", std::nullopt, "blog");
  EXPECT_EQ(record.request_headers, "{}");
  EXPECT_EQ(record.response_headers, R"({"content-type":"text/html","x-bytes":"caf)"
                                     "\xef\xbf\xbd"
                                     R"(","x-quote":"a\"b\\c\n"})");
  EXPECT_TRUE(is_stamp(record.crawl_timestamp)) << record.crawl_timestamp;
  EXPECT_FALSE(record.id.has_value());
  EXPECT_FALSE(record.ngrams_json.has_value());
  EXPECT_EQ(record.redirected_to, "https://example.com/new");
  EXPECT_EQ(record.segment_name, "blog");
}

TEST(AnalyzerOutputRecordTest, MembersAreStoredInByteOrderAtEveryLevel) {
  // An ordered_json keeps the order of insertion, so the sorting seen below is done by the record.
  // By byte value 'Z' (0x5a) comes before '_' (0x5f), and both before the lower-case letters.
  nlohmann::ordered_json output;
  output["url"] = "https://example.com/";
  output["title"] = "T";
  output["Zeta"] = 1;
  output["nested"] = {{"z", true}, {"a", nullptr}, {"list", {{{"b", 2}, {"a", 1}}}}};
  output["_x"] = 1.5;
  const auto record = AnalyzerOutputRecord::create(7, "complete_analysis", output);
  EXPECT_EQ(record.output_data,
            R"({"Zeta":1,"_x":1.5,"nested":{"a":null,"list":[{"a":1,"b":2}],"z":true},)"
            R"("title":"T","url":"https://example.com/"})");
  EXPECT_EQ(record.page_id, 7);
  EXPECT_TRUE(is_stamp(record.created_at)) << record.created_at;
}

TEST(CrawlMetadataRecordTest, ListJson) {
  EXPECT_EQ(crawl_metadata_list_json({}), "[]");

  auto open_session = CrawlMetadataRecord::create("1700000000-abcdef", "https://example.com/",
                                                  "26.11.18", R"({"max_pages":5,"s":"ü"})");
  // A fixed time makes the whole text predictable. It has to be set before the copy below, which
  // shares it.
  open_session.start_time = "2024-01-01T00:00:00+00:00";
  CrawlMetadataRecord closed = open_session;
  closed.id = 3;
  closed.end_time = "2024-01-01T00:01:00+00:00";
  closed.total_pages = 12;
  const std::vector<CrawlMetadataRecord> sessions = {closed, open_session};
  // The configuration is itself JSON but is listed as a string, so its quotes are escaped while
  // the ü stays as it is. The open session has null for its id and its end time.
  EXPECT_EQ(
      crawl_metadata_list_json(sessions),
      R"([{"id":3,"crawl_session_id":"1700000000-abcdef","start_url":"https://example.com/",)"
      R"("start_time":"2024-01-01T00:00:00+00:00","end_time":"2024-01-01T00:01:00+00:00",)"
      R"("total_pages":12,"app_version":"26.11.18","crawl_config":"{\"max_pages\":5,\"s\":\"ü\"}"},)"
      R"({"id":null,"crawl_session_id":"1700000000-abcdef","start_url":"https://example.com/",)"
      R"("start_time":"2024-01-01T00:00:00+00:00","end_time":null,)"
      R"("total_pages":0,"app_version":"26.11.18","crawl_config":"{\"max_pages\":5,\"s\":\"ü\"}"}])");
}

TEST(PageVectorRecordTest, VectorJsonUsesShortestRoundTripNumbers) {
  const float values[] = {0.5f, 1.0f, 0.1f, -2.25f, 1e-7f, 3.4028235e38f};
  auto text = vector_json(values);
  ASSERT_TRUE(text);
  // The digits are the fewest that read back to the same float: 0.1f gives 0.1, not the longer
  // decimal of its nearest double. Whole numbers have no point, and an exponent has a sign and at
  // least two digits.
  EXPECT_EQ(*text, "[0.5,1,0.1,-2.25,1e-07,3.4028235e+38]");
  EXPECT_EQ(*vector_json({}), "[]");
}

TEST(PageVectorRecordTest, NonFiniteVectorsAreRefused) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    // One bad number after a good one refuses the vector as a whole; no partial text is returned.
    const float values[] = {0.5f, bad};
    auto text = vector_json(values);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), DbError::Kind::kJsonWrite);
  }
}

TEST(PageVectorRecordTest, NgramCountsJson) {
  EXPECT_EQ(*ngram_counts_json({}), "{}");
  EXPECT_EQ(*ngram_counts_json({{"site audit", 3}, {"a \"quoted\" pair", 4294967295u}}),
            R"({"a \"quoted\" pair":4294967295,"site audit":3})");
  // Invalid UTF-8 in an n-gram is an error here, whereas a header value has the byte replaced.
  EXPECT_FALSE(ngram_counts_json({{"bad \xff", 1}}));
}

TEST(CrawlSessionIdTest, SecondsHyphenAndSixHexDigits) {
  // Read before the id is made, so the stamped second cannot be smaller unless the clock is set
  // back.
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::string id = new_crawl_session_id();
  const std::string seconds = std::to_string(before);
  // The clock may tick over between the two readings; the seconds keep their length until 2286.
  ASSERT_TRUE(has_shape(id, std::string(seconds.size(), '9') + "-xxxxxx")) << id;
  const long long stamped = std::stoll(id.substr(0, seconds.size()));
  EXPECT_GE(stamped, before);
  EXPECT_LE(stamped, before + 5);
  // Two ids made within the same second can differ only in their six hex digits.
  EXPECT_NE(new_crawl_session_id(), new_crawl_session_id());
}

TEST(SerpIssueTest, NamesRoundTrip) {
  // The loop relies on the issues being numbered from 0 without gaps and on this one being the
  // last. An issue added after it is not covered until the bound is moved.
  for (int i = 0; i <= static_cast<int>(SerpIssue::kTwitterCardMissing); ++i) {
    const auto issue = static_cast<SerpIssue>(i);
    EXPECT_EQ(serp_issue_from_name(serp_issue_name(issue)), issue);
  }
  EXPECT_EQ(serp_issue_name(SerpIssue::kOgTagsMissing), "OgTagsMissing");
  // A text that is not the exact spelling of a name gives no issue.
  EXPECT_FALSE(serp_issue_from_name("titlemissing"));
}

}  // namespace
}  // namespace tarvelin::storage
