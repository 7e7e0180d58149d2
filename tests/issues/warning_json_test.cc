// The stored forms of issues and their strict readers.
#include "quarnel/issues/warning_json.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvelin {
namespace {

// Built once on first call, so the spans the tests cut from this list stay valid. Between them the
// rows hold each severity once, a message with quotes and a newline, a non-ASCII message, an empty
// message, and absent keys and links. The tests pick rows by position, so keep the first two in
// place.
const std::vector<WarningOutput>& sample_issues() {
  static const std::vector<WarningOutput> issues = {
      {"Title is too long", "meta.title_too_long", "https://help.example.com/t", Severity::kMedium},
      {"Certificate check failed: \"x\"\n", std::nullopt, std::nullopt, Severity::kLow},
      {"Caf\xC3\xA9", "security.x", std::nullopt, Severity::kCritical},
      {"", "k", "l", Severity::kHigh},
  };
  return issues;
}

TEST(WarningJson, CompactListKeepsNullKeyAndLinkBetweenMessageAndSeverity) {
  // The text already in the buffer must survive, which shows that the writer appends and does not
  // clear its output.
  std::string buffer = "prefix:";
  // Picks only the second sample, whose message needs escapes and whose key and link must be
  // written as null, not left out.
  write_warnings_compact(std::span(sample_issues()).subspan(1, 1), buffer);
  EXPECT_EQ(buffer,
            "prefix:[{\"message\":\"Certificate check failed: \\\"x\\\"\\n\",\"key\":null,"
            "\"link\":null,\"severity\":\"low\"}]");
  // An empty list must still give a readable array, not an empty string.
  std::string empty;
  write_warnings_compact({}, empty);
  EXPECT_EQ(empty, "[]");
}

TEST(WarningJson, GenericValueIsStoredInNameOrder) {
  // Here the members are sorted by name, so key and link come before message. The compact writer
  // puts message first, so the two texts differ byte for byte for the same issue.
  EXPECT_EQ(stored_json_text(warning_outputs_to_value(std::span(sample_issues()).first(2))),
            "[{\"key\":\"meta.title_too_long\",\"link\":\"https://help.example.com/t\","
            "\"message\":\"Title is too long\",\"severity\":\"medium\"},"
            "{\"key\":null,\"link\":null,\"message\":\"Certificate check failed: \\\"x\\\"\\n\","
            "\"severity\":\"low\"}]");
}

// The per-URL task stores the generic form, the field-data step rewrites it compact, pages
// carry it indented: every form reads back to the same list.
TEST(WarningJson, EveryWrittenFormReadsBack) {
  std::string compact;
  write_warnings_compact(sample_issues(), compact);
  JsonTextWriter indented(JsonLayout::kIndented);
  write_warning_outputs(indented, sample_issues());
  const std::vector<std::string> texts = {
      compact, indented.text(), stored_json_text(warning_outputs_to_value(sample_issues()))};
  // The loop treats the forms alike because the reader depends on neither member order nor white
  // space. The assertion stops the test before a failed result is dereferenced.
  for (const std::string& text : texts) {
    const JsonReadResult<std::vector<WarningOutput>> read = read_warning_outputs(text);
    ASSERT_TRUE(read.ok()) << text << ": " << read.error().display();
    EXPECT_EQ(*read, sample_issues()) << text;
  }
}

struct IssueCase {
  const char* text;
  WarningOutput expected;
};

TEST(ReadWarningOutput, AcceptsObjectsInAnyOrderAndShortArrays) {
  // In an object only the message is required: an absent key or link stays empty and an absent
  // severity becomes medium. Unknown members are skipped whatever they nest. An array is read by
  // position as message, key, link, severity, and only the last may be missing, so three elements
  // are enough.
  const std::vector<IssueCase> cases = {
      {R"({"message":"m"})", {"m", std::nullopt, std::nullopt, Severity::kMedium}},
      {R"({"message":"m","extra":[1,{"x":null}],"more":"x"})",
       {"m", std::nullopt, std::nullopt, Severity::kMedium}},
      {R"({"severity":"low","link":null,"key":"k","message":"m"})",
       {"m", "k", std::nullopt, Severity::kLow}},
      {R"( { "message" : "m" , "severity" : { "critical" : null } } )",
       {"m", std::nullopt, std::nullopt, Severity::kCritical}},
      {R"(["m",null,null])", {"m", std::nullopt, std::nullopt, Severity::kMedium}},
      {R"(["m","k","l","high"])", {"m", "k", "l", Severity::kHigh}},
  };
  for (const IssueCase& c : cases) {
    const JsonReadResult<WarningOutput> read = read_warning_output(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error().display();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

// The display text is compared whole, so a change in wording or in the reported column fails a
// case even when the kind is still right.
struct ErrorCase {
  const char* text;
  JsonReadError::Kind kind;
  const char* display;
};

TEST(ReadWarningOutput, RefusesWhatIsNotAnIssue) {
  using Kind = JsonReadError::Kind;
  // Columns count from 1, and which character is named depends on the error. A missing message is
  // found at the closing brace, column 11 of an 11-character object. A repeated name is reported
  // at the colon after it, and a wrong severity name at its closing quote. A null severity is
  // refused at its first letter, though a null key or link is accepted and an absent severity has
  // a default.
  const std::vector<ErrorCase> cases = {
      {R"({"key":"k"})", Kind::kMissingField, "missing field `message` at line 1 column 11"},
      {R"({"key":"a","message":"m","key":"b"})", Kind::kDuplicateField,
       "duplicate field `key` at line 1 column 31"},
      {R"({"message":"m","message":"m"})", Kind::kDuplicateField,
       "duplicate field `message` at line 1 column 25"},
      {R"({"message":5})", Kind::kInvalidType,
       "invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"message":"m","key":false})", Kind::kInvalidType,
       "invalid type: boolean `false`, expected a string at line 1 column 26"},
      {R"({"message":"m","severity":"High"})", Kind::kUnknownVariant,
       "unknown variant `High`, expected one of `low`, `medium`, `high`, `critical` at line 1 "
       "column 32"},
      {R"({"message":"m","severity":"HIGH"})", Kind::kUnknownVariant,
       "unknown variant `HIGH`, expected one of `low`, `medium`, `high`, `critical` at line 1 "
       "column 32"},
      {R"({"message":"m","severity":" high"})", Kind::kUnknownVariant,
       "unknown variant ` high`, expected one of `low`, `medium`, `high`, `critical` at line 1 "
       "column 33"},
      {R"({"message":"m","severity":null})", Kind::kSyntax, "expected value at line 1 column 27"},
      {R"(["m","k"])", Kind::kInvalidLength,
       "invalid length 2, expected struct WarningOutput with 4 elements at line 1 column 9"},
      {R"([])", Kind::kInvalidLength,
       "invalid length 0, expected struct WarningOutput with 4 elements at line 1 column 2"},
      {R"(["m",null,null,"low",5])", Kind::kTrailingCharacters,
       "trailing characters at line 1 column 22"},
      {R"(5)", Kind::kInvalidType,
       "invalid type: integer `5`, expected struct WarningOutput at line 1 column 1"},
      {R"("text")", Kind::kInvalidType,
       "invalid type: string \"text\", expected struct WarningOutput at line 1 column 6"},
      {R"({"message":"m"} x)", Kind::kTrailingCharacters,
       "trailing characters at line 1 column 17"},
      {R"({"message":"m")", Kind::kEndOfInput, "EOF while parsing an object at line 1 column 14"},
  };
  for (const ErrorCase& c : cases) {
    const JsonReadResult<WarningOutput> read = read_warning_output(c.text);
    // Ends the test if the text was accepted, since the lines below need a result that holds an
    // error.
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error().kind(), c.kind) << c.text;
    EXPECT_EQ(read.error().display(), c.display) << c.text;
  }
}

// White space around and inside the array is allowed, but a second value after it is refused.
// Columns count through the whole text, not within one element: the object without a message spans
// columns 18 to 28, and the error names 28.
TEST(ReadWarningOutputs, RequiresOneArrayOfIssues) {
  EXPECT_EQ(read_warning_outputs(" [ ] ")->size(), 0u);
  EXPECT_EQ(read_warning_outputs(R"(  {"message":"m"})").error().display(),
            "invalid type: map, expected a sequence at line 1 column 3");
  EXPECT_EQ(read_warning_outputs(R"([{"message":"m"}] [])").error().display(),
            "trailing characters at line 1 column 19");
  EXPECT_EQ(read_warning_outputs(R"([{"message":"m"},{"key":"k"}])").error().display(),
            "missing field `message` at line 1 column 28");
}

struct SeverityCase {
  const char* text;
  Severity severity;
};

// A severity is either a plain string or an object with one member whose name is the severity and
// whose value is null. White space, line breaks included, may stand between the tokens.
TEST(ReadSeverity, ReadsANameOrAnObjectNamingIt) {
  const std::vector<SeverityCase> cases = {
      {R"("low")", Severity::kLow},
      {R"("medium")", Severity::kMedium},
      {R"({"high":null})", Severity::kHigh},
      {" { \"critical\" :\n null } ", Severity::kCritical},
  };
  for (const SeverityCase& c : cases) {
    const JsonReadResult<Severity> read = read_severity(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error().display();
    EXPECT_EQ(*read, c.severity) << c.text;
  }
}

TEST(ReadSeverity, RefusesOtherShapes) {
  // The object form takes null and nothing else, and no second member: after the null at columns 9
  // to 12, the comma at column 13 is where the closing brace was expected. Empty input reports
  // column 0 because no character was read.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"("Critical")",
       "unknown variant `Critical`, expected one of `low`, `medium`, `high`, `critical` at line "
       "1 column 10"},
      {R"({"high":1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
      {R"({"high":null,"low":null})", "expected `}` at line 1 column 13"},
      {R"({"urgent":null})",
       "unknown variant `urgent`, expected one of `low`, `medium`, `high`, `critical` at line 1 "
       "column 10"},
      {R"({})", "expected a severity name at line 1 column 2"},
      {"3", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  // The same expected-one-of list appears in several messages, so adding or renaming a severity
  // means updating these texts too.
  for (const auto& [text, display] : cases) {
    const JsonReadResult<Severity> read = read_severity(text);
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error().display(), display) << text;
  }
}

// Neither case nor spaces are adjusted, so a trailing blank makes a name unknown. The message has
// no line and column here, because a bare name is not read from a JSON text.
TEST(SeverityFromName, ComparesTheWholeNameExactly) {
  EXPECT_EQ(*severity_from_name("critical"), Severity::kCritical);
  EXPECT_EQ(severity_from_name("low ").error().display(),
            "unknown variant `low `, expected one of `low`, `medium`, `high`, `critical`");
}

}  // namespace
}  // namespace tarvelin
