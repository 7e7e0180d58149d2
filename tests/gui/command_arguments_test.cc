/*
 * Checks how the text after a command word is taken apart: trimming the rest of the line,
 * splitting export arguments into session id and type, spotting the explain flag, and mapping
 * output types between names and codes. Export parsing depends on the type table, because a single
 * word is a type if the table knows it and a session id otherwise.
 */
#include "core/command_arguments.h"

#include <gtest/gtest.h>

#include "core/output_type.h"

namespace tarvelin::gui {
namespace {

TEST(RestOfLineTest, IsWhatFollowsTheFirstBlankOrTabTrimmed) {
  EXPECT_EQ(RestOfLine("crawl"), "");
  EXPECT_EQ(RestOfLine("crawl   https://a.test  "), "https://a.test");
  EXPECT_EQ(RestOfLine("crawl\thttps://a.test"), "https://a.test");
}

TEST(ParseExportArgumentsTest, SplitsIdAndType) {
  struct Case {
    const char* rest;
    const char* session_id;
    const char* type;
  };
  // This is the type used when the line names none, passed as a code and returned by name.
  constexpr std::uint32_t kHtmlFolder = 5;
  // A lone word is tried as a type first: "7" is a valid code and leaves the id empty, while "12"
  // is beyond the last code, 9, and so becomes the id. With two words the first is the id, and
  // blanks or tabs around them are dropped.
  for (const Case& c : {
           Case{"", "", "html-folder"}, Case{"abc", "abc", "html-folder"}, Case{"xml", "", "xml"},
           Case{"XML", "", "XML"},  // kept as typed; the export accepts any case
           Case{"7", "", "7"}, Case{"csvflat", "", "csvflat"}, Case{"abc xml", "abc", "xml"},
           Case{"abc\t  json ", "abc", "json"},
           Case{"12", "12", "html-folder"},  // not an output-type number
       }) {
    const ExportArguments arguments = ParseExportArguments(c.rest, kHtmlFolder);
    EXPECT_EQ(arguments.session_id, c.session_id) << c.rest;
    EXPECT_EQ(arguments.type, c.type) << c.rest;
  }
  EXPECT_EQ(ParseExportArguments("", 2).type, "xml");
}

TEST(ParseQuestionTest, ExplainIsAPrefixOfTheFirstWord) {
  struct Case {
    const char* rest;
    const char* text;
    bool explain;
  };
  // The whole first word goes once it begins with --explain in any case, so "--explainx why"
  // leaves "why" and not "x why".
  for (const Case& c : {
           Case{"how many pages?", "how many pages?", false},
           Case{"--explain top pages", "top pages", true},
           Case{"--EXPLAIN\ttop pages", "top pages", true},
           Case{"--explainx why", "why", true},
           Case{"--explain", "", true},
           Case{"", "", false},
       }) {
    const Question question = ParseQuestion(c.rest);
    EXPECT_EQ(question.text, c.text) << c.rest;
    EXPECT_EQ(question.explain, c.explain) << c.rest;
  }
}

TEST(OutputTypeTest, NamesAndCodes) {
  EXPECT_EQ(OutputTypeName(0), "json");
  EXPECT_EQ(OutputTypeName(9), "broken-links");
  EXPECT_EQ(OutputTypeName(10), "Unknown");
  struct Case {
    const char* text;
    std::optional<std::uint32_t> code;
  };
  // Names ignore case and may omit the hyphen. Numbers may have a leading blank or plus sign and
  // trailing letters, so "+4abc" gives 4. Anything outside 0 to 9 gives no code, and 99999999999,
  // which does not fit in 32 bits, must not wrap round to a valid one.
  for (const Case& c :
       {Case{"HTML-Folder", 5}, Case{"htmlfolder", 5}, Case{"topiccluster", 8},
        Case{"broken-links", 9}, Case{"7", 7}, Case{" 3", 3}, Case{"+4abc", 4},
        Case{"10", std::nullopt}, Case{"-1", std::nullopt}, Case{"99999999999", std::nullopt},
        Case{"pdf", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(ParseOutputType(c.text), c.code) << c.text;
  }
}

}  // namespace
}  // namespace tarvelin::gui
