// Links and the internal-link view of a stored page result: their JSON form and strict readers.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"
#include "quarnel/page_result/link_info_json.h"
#include "quarnel/page_result/page_output_internal_links.h"
#include "support/temp_dir.h"

namespace tarvelin {
namespace {

// A text that does not parse is reported as a non-fatal failure and yields a JSON null, so the
// calling test runs on and its own checks show the effect too. The text is streamed into the
// message to tell which entry of a loop was at fault.
nlohmann::json value_of(const char* text) {
  JsonReadResult<nlohmann::json> value = parse_json_value(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? std::move(value).value() : nlohmann::json();
}

// The anchor holds quotes and a line feed so that the round trip covers escaping as well as plain
// text. The link is read back twice, once from the written text and once from a generic value
// parsed out of that same text.
TEST(LinkInfoJson, WritesFourMembersInFieldOrderAndReadsThemBack) {
  const LinkInfo link{"https://example.com/a b", "Read \"more\"\n", false, true};
  JsonTextWriter writer(JsonLayout::kCompact);
  serialize_link_info(link, writer);
  // Inside the raw literal the backslashes belong to the JSON: the line feed in the anchor is
  // expected as the two characters backslash and n. The compact layout puts no space after colons
  // or commas.
  EXPECT_EQ(writer.text(), R"({"url":"https://example.com/a b","anchor_text":"Read \"more\"\n",)"
                           R"("is_internal":false,"is_file":true})");
  EXPECT_EQ(*read_link_info(writer.text()), link);
  EXPECT_EQ(*link_info_from_value(value_of(writer.text().c_str())), link);
}

// The second text shuffles the members and adds an unknown one with a nested object, which has to
// be skipped whole. In the third the place decides the field, in the order url, anchor_text,
// is_internal, is_file, so the unequal booleans would expose a swap.
TEST(LinkInfoJson, ReadsObjectsIgnoringUnknownMembersAndFourElementArrays) {
  const LinkInfo expected{"u", "a", true, false};
  for (const char* text : {
           R"({"url":"u","anchor_text":"a","is_internal":true,"is_file":false})",
           R"({"is_file":false,"extra":{"x":[1]},"is_internal":true,"anchor_text":"a","url":"u"})",
           R"(["u","a",true,false])",
       }) {
    const JsonReadResult<LinkInfo> from_text = read_link_info(text);
    // The later dereference needs a value, so this check has to stop the test rather than only
    // record a failure.
    ASSERT_TRUE(from_text.ok()) << text << ": " << from_text.error().display();
    EXPECT_EQ(*from_text, expected) << text;
    const JsonReadResult<LinkInfo> from_value = link_info_from_value(value_of(text));
    ASSERT_TRUE(from_value.ok()) << text << ": " << from_value.error().display();
    EXPECT_EQ(*from_value, expected) << text;
  }
}

// One malformed text with the message expected from both readers. The two may differ by more than
// the position, because the text reader can stop before it has seen the whole input.
struct ErrorCase {
  const char* text;
  const char* value_error;  // from the generic value: no position
  const char* text_error;
};

// A generic value has lost its place in the text, so only the text reader adds line and column,
// counted from 1. When several fields are missing, the first in field order is named: the second
// case lacks both url and is_file and reports url.
TEST(LinkInfoJson, RefusesIncompleteOrMistypedLinks) {
  // Columns mark where reading stopped. A missing field shows only at the closing brace, column 48
  // in the first case. A wrong string is reported at its closing quote and the integer at its
  // digit. With five elements the value reader knows the length, while the text reader has its
  // four fields and stops at column 21, where null begins.
  const std::vector<ErrorCase> cases = {
      {R"({"url":"u","anchor_text":"a","is_internal":true})", "missing field `is_file`",
       "missing field `is_file` at line 1 column 48"},
      {R"({"anchor_text":"a","is_internal":true})", "missing field `url`",
       "missing field `url` at line 1 column 38"},
      {R"({"url":1,"anchor_text":"a","is_internal":true,"is_file":false})",
       "invalid type: integer `1`, expected a string",
       "invalid type: integer `1`, expected a string at line 1 column 8"},
      {R"({"url":"u","anchor_text":"a","is_internal":"yes","is_file":false})",
       "invalid type: string \"yes\", expected a boolean",
       "invalid type: string \"yes\", expected a boolean at line 1 column 48"},
      {R"(["u","a",true])", "invalid length 3, expected struct LinkInfo with 4 elements",
       "invalid length 3, expected struct LinkInfo with 4 elements at line 1 column 14"},
      {R"(["u","a",true,false,null])", "invalid length 5, expected fewer elements in array",
       "trailing characters at line 1 column 21"},
      {R"("u")", "invalid type: string \"u\", expected struct LinkInfo",
       "invalid type: string \"u\", expected struct LinkInfo at line 1 column 3"},
      {"null", "invalid type: null, expected struct LinkInfo",
       "invalid type: null, expected struct LinkInfo at line 1 column 4"},
  };
  for (const ErrorCase& c : cases) {
    const JsonReadResult<LinkInfo> from_value = link_info_from_value(value_of(c.text));
    ASSERT_FALSE(from_value.ok()) << c.text;
    EXPECT_EQ(from_value.error().display(), c.value_error) << c.text;
    const JsonReadResult<LinkInfo> from_text = read_link_info(c.text);
    ASSERT_FALSE(from_text.ok()) << c.text;
    EXPECT_EQ(from_text.error().display(), c.text_error) << c.text;
  }
}

// Only the text reader is tested, since an nlohmann object holds a key once and a repeat is gone
// by then. Column 17 is the colon after the second url, so the repeat is refused before its value
// is read.
TEST(LinkInfoJson, TextRefusesAMemberMetTwice) {
  EXPECT_EQ(read_link_info(R"({"url":"u","url":"v","anchor_text":"a","is_internal":true,)"
                           R"("is_file":false})")
                .error()
                .display(),
            "duplicate field `url` at line 1 column 17");
}

// The stored page is a golden file that carries the list among the other members of a full page,
// and both readers must pick out the same two links in their stored order.
TEST(PageOutputInternalLinks, ReadsTheListOutOfAWholeStoredPage) {
  const std::string stored = testing::TempDir::read(std::filesystem::path(TARVELIN_TEST_DATA_DIR) /
                                                    "golden" / "page_output_full_stored.json");
  const std::vector<std::string> expected = {"https://example.com/a", "https://example.com/b"};
  const JsonReadResult<PageOutputInternalLinks> from_text = read_page_output_internal_links(stored);
  ASSERT_TRUE(from_text.ok()) << from_text.error().display();
  EXPECT_EQ(from_text->internal_links, expected);
  const JsonReadResult<PageOutputInternalLinks> from_value =
      page_output_internal_links_from_value(value_of(stored.c_str()));
  ASSERT_TRUE(from_value.ok()) << from_value.error().display();
  EXPECT_EQ(from_value->internal_links, expected);
}

// In the array form the outer brackets stand for the struct and the inner ones for its single
// field, so [[]] is a page with an empty list, not an empty page.
TEST(PageOutputInternalLinks, ReadsEmptyListsAndTheArrayForm) {
  for (const char* text : {R"({"internal_links":[],"title":null})", R"([[]])"}) {
    EXPECT_TRUE(read_page_output_internal_links(text)->internal_links.empty()) << text;
    EXPECT_TRUE(page_output_internal_links_from_value(value_of(text))->internal_links.empty());
  }
  EXPECT_EQ(read_page_output_internal_links(R"([["a"]])")->internal_links,
            std::vector<std::string>{"a"});
}

// The array cases sit on both sides of the one expected element: [] has no list at all, and
// [[],[]] has one too many, which the text reader notices at column 5, where the second list
// opens. A wrong element inside the list is reported at the element, column 24 for the 1.
TEST(PageOutputInternalLinks, RefusesMissingOrMistypedLists) {
  const std::vector<ErrorCase> cases = {
      {R"({"external_links":[]})", "missing field `internal_links`",
       "missing field `internal_links` at line 1 column 21"},
      {R"({"internal_links":["a",1]})", "invalid type: integer `1`, expected a string",
       "invalid type: integer `1`, expected a string at line 1 column 24"},
      {R"({"internal_links":"a"})", "invalid type: string \"a\", expected a sequence",
       "invalid type: string \"a\", expected a sequence at line 1 column 21"},
      {R"([])", "invalid length 0, expected struct PageOutputInternalLinks with 1 element",
       "invalid length 0, expected struct PageOutputInternalLinks with 1 element at line 1 "
       "column 2"},
      {R"([[],[]])", "invalid length 2, expected fewer elements in array",
       "trailing characters at line 1 column 5"},
      {"7", "invalid type: integer `7`, expected struct PageOutputInternalLinks",
       "invalid type: integer `7`, expected struct PageOutputInternalLinks at line 1 column 1"},
  };
  for (const ErrorCase& c : cases) {
    const JsonReadResult<PageOutputInternalLinks> from_value =
        page_output_internal_links_from_value(value_of(c.text));
    ASSERT_FALSE(from_value.ok()) << c.text;
    EXPECT_EQ(from_value.error().display(), c.value_error) << c.text;
    const JsonReadResult<PageOutputInternalLinks> from_text =
        read_page_output_internal_links(c.text);
    ASSERT_FALSE(from_text.ok()) << c.text;
    EXPECT_EQ(from_text.error().display(), c.text_error) << c.text;
  }
  // The repeat is refused even though both lists are equal and empty; column 38 is the colon after
  // the second key.
  EXPECT_EQ(read_page_output_internal_links(R"({"internal_links":[],"internal_links":[]})")
                .error()
                .display(),
            "duplicate field `internal_links` at line 1 column 38");
}

}  // namespace
}  // namespace tarvelin
