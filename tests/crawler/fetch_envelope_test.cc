/*
 * Checks the JSON text that carries a fetched page from the fetch to the page task, in both
 * directions. FetchEnvelope is written with to_json_text and read back with parse_fetch_envelope,
 * which falls back to treating its whole input as page content when that is no envelope. Exact
 * strings pin down key order, escaping and the repair of invalid UTF-8. The last test holds the
 * shortcut that skips the text, read_envelope_record, to the same result as read_envelope_text.
 */
#include "quarnel/crawler/fetch_envelope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvelin::crawler {
namespace {

TEST(FetchEnvelopeTest, WritesCompactJsonWithKeysInByteOrder) {
  FetchEnvelope envelope;
  envelope.ttfb_millis = 12;
  envelope.total_load_time_millis = 40;
  envelope.content = "<p>\"caf\xC3\xA9\"\n</p>";
  envelope.status_code = 301;
  envelope.location = "/next";
  EXPECT_EQ(envelope.to_json_text(),
            "{\"__content\":\"<p>\\\"caf\xC3\xA9\\\"\\n</p>\",\"__location\":\"/next\","
            "\"__status_code\":301,\"__total_load_time_millis\":40,\"__ttfb_millis\":12}");

  // Status and location are unset here and leave no key behind, while both timings are written
  // even when they are 0.
  FetchEnvelope rendered;
  rendered.content = "x";
  rendered.raw_content = "y";
  EXPECT_EQ(rendered.to_json_text(),
            "{\"__content\":\"x\",\"__raw_content\":\"y\",\"__total_load_time_millis\":0,"
            "\"__ttfb_millis\":0}");
}

TEST(FetchEnvelopeTest, EscapesControlCharactersAndRepairsInvalidText) {
  FetchEnvelope envelope;
  // The ten bytes end in 0xFF, which is never valid UTF-8 and becomes U+FFFD (EF BF BD). Control
  // characters below 0x20 are escaped, by short forms where JSON has them; 0x7F needs no escape
  // and passes through.
  envelope.content = std::string("a\x01\x1f\b\f\r\t\\\x7f\xFF", 10);
  EXPECT_EQ(envelope.to_json_text(),
            "{\"__content\":\"a\\u0001\\u001f\\b\\f\\r\\t\\\\\x7f\xEF\xBF\xBD\","
            "\"__total_load_time_millis\":0,\"__ttfb_millis\":0}");
  EXPECT_EQ(parse_fetch_envelope(FetchEnvelope{1, 2, "x\x01y", 200, {}, {}}.to_json_text()).content,
            "x\x01y");
}

TEST(FetchEnvelopeTest, MillisecondsAreRoundedDown) {
  using namespace std::chrono;
  // 1,999,999 ns is 1.999999 ms and gives 1, so the fraction is cut off, not rounded to the
  // nearest.
  EXPECT_EQ(whole_millis(nanoseconds(1'999'999)), 1u);
  EXPECT_EQ(whole_millis(seconds(2) + nanoseconds(5'000'001)), 2005u);
  EXPECT_EQ(whole_millis(nanoseconds(999'999)), 0u);
}

TEST(FetchEnvelopeTest, ReadsBackWhatItWrote) {
  FetchEnvelope envelope;
  envelope.ttfb_millis = 7;
  envelope.total_load_time_millis = 9;
  envelope.content = "body";
  envelope.status_code = 404;
  const FetchedPage page = parse_fetch_envelope(envelope.to_json_text());
  EXPECT_EQ(page.ttfb_millis, 7u);
  EXPECT_EQ(page.total_load_time_millis, 9u);
  EXPECT_EQ(page.content, "body");
  EXPECT_EQ(page.status_code, 404);
  EXPECT_FALSE(page.location.has_value());
}

// An empty optional means that the member is missing or that its value cannot be used.
struct ParseCase {
  std::string text;
  std::optional<std::uint64_t> ttfb;
  std::optional<std::uint64_t> total;
  std::string content;  // "=" stands for the whole text
  std::optional<std::uint16_t> status;
  std::optional<std::string> location;
};

// GoogleTest finds this by argument-dependent lookup and shows the input text when a case fails.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.text; }

class ParseFetchEnvelopeTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseFetchEnvelopeTest, ReadsMembersByName) {
  const ParseCase& c = GetParam();
  const FetchedPage page = parse_fetch_envelope(c.text);
  EXPECT_EQ(page.ttfb_millis, c.ttfb);
  EXPECT_EQ(page.total_load_time_millis, c.total);
  // Without a string "__content" the page content is the whole input, even if other members could
  // be read.
  EXPECT_EQ(page.content, c.content == "=" ? c.text : c.content);
  EXPECT_EQ(page.status_code, c.status);
  EXPECT_EQ(page.location, c.location);
}

// What makes an envelope is the "__ttfb_millis" key in valid JSON, not a usable value: with -1 or
// 1.5 the timing stays empty but the other members are still read. Numbers must fit their field,
// so 18446744073709551615 (2^64 - 1) is kept and status 70000 is dropped, being above 65535. A
// status given as a string is dropped too, and white space before the brace does no harm.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFetchEnvelopeTest,
    ::testing::Values(
        ParseCase{"<html><body>plain</body></html>", {}, {}, "=", {}, {}},
        ParseCase{"{\"__ttfb_millis\":5}", 5, {}, "=", {}, {}},
        ParseCase{"{\"__ttfb_millis\":-1,\"__content\":\"x\",\"__status_code\":404}",
                  {},
                  {},
                  "x",
                  404,
                  {}},
        ParseCase{" \n{\"__content\":\"y\",\"__ttfb_millis\":1.5,\"__total_load_time_millis\":3,"
                  "\"__location\":\"/n\",\"__status_code\":\"301\"}",
                  {},
                  3,
                  "y",
                  {},
                  std::string("/n")},
        ParseCase{"{\"__ttfb_millis\":18446744073709551615,\"__content\":7}",
                  18446744073709551615u,
                  {},
                  "=",
                  {},
                  {}},
        ParseCase{"{\"__ttfb_millis\":1,\"__status_code\":70000,\"__location\":null}",
                  1,
                  {},
                  "=",
                  {},
                  {}},
        // Not an envelope: no key, or not JSON.
        ParseCase{"{\"__content\":\"no timing\"}", {}, {}, "=", {}, {}},
        ParseCase{"{\"__ttfb_millis\":1,", {}, {}, "=", {}, {}},
        ParseCase{"", {}, {}, "", {}, {}}));

// The key must be a member of a complete JSON object: the same words inside HTML, a null value or
// a missing closing brace all give no raw content.
TEST(TakeRawContentTest, OnlyAStringMemberCounts) {
  EXPECT_EQ(take_raw_content("{\"__content\":\"a\",\"__raw_content\":\"<p>raw</p>\","
                             "\"__ttfb_millis\":1}"),
            "<p>raw</p>");
  EXPECT_FALSE(take_raw_content("{\"__content\":\"a\",\"__ttfb_millis\":1}").has_value());
  EXPECT_FALSE(take_raw_content("{\"__raw_content\":null,\"__ttfb_millis\":1}").has_value());
  EXPECT_FALSE(take_raw_content("<p>\"__raw_content\"</p>").has_value());
  EXPECT_FALSE(take_raw_content("{\"__raw_content\":\"x\"").has_value());
}

// A fetch made in this process hands its envelope over as it is; the page task must read
// exactly what it would read from the envelope's text.
TEST(FetchEnvelopeTest, TheRecordReadsAsItsText) {
  // Chosen where the two ways could part: an embedded NUL (hence the explicit length 7), stray and
  // cut-off UTF-8 bytes, an encoded surrogate, an overlong form, the largest timing and status,
  // and page text that looks like a "__raw_content" member. Bad bytes also stand in the location
  // and raw content, since each of these needs the same repair.
  const std::vector<FetchEnvelope> envelopes = {
      {},
      {12, 40, "<p>\"caf\xC3\xA9\"\n</p>", 301, "/next", std::nullopt},
      {1, 2, std::string("a\0b\x01\x1f\\\x7f", 7), 200, std::nullopt, std::nullopt},
      {3, 4, "bad \xFF\xC3 text", 404, std::nullopt, std::nullopt},
      {5, 6, "surrogate \xED\xA0\x80 and overlong \xC0\xAF", 302, "/\xFE", "raw \xE2\x82"},
      {UINT64_MAX, 0, "rendered", std::nullopt, std::nullopt, "<div id=app></div>"},
      {0, 0, "<p>\"__raw_content\":\"x\"</p>", 65535, std::nullopt, std::nullopt},
  };
  for (const FetchEnvelope& envelope : envelopes) {
    SCOPED_TRACE(envelope.content);
    const ReadEnvelope from_text = read_envelope_text(envelope.to_json_text());
    EXPECT_EQ(read_envelope_record(envelope), from_text);
    // Ties the result to the input; the comparison above would also pass if both readers lost the
    // timing.
    EXPECT_EQ(from_text.page.ttfb_millis, envelope.ttfb_millis);
  }
}

}  // namespace
}  // namespace tarvelin::crawler
