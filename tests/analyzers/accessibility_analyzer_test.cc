/*
 * Runs analyze_accessibility on small parsed pages through the check helper, which gives back the
 * issues and appends the violations to a list the caller owns. The parameterised cases fix which
 * elements break a rule, in what order violations come, and that each violation has an issue with
 * the same key and message. The remaining tests cover the score, a list that already holds
 * violations, how the list is allocated and its texts shared, and that the log stays empty.
 */
#include "quarnel/analyzers/accessibility_analyzer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "support/log_lines.h"

namespace tarvelin {
namespace {

// One violation as "key | element" (the element's HTML), or "key | message" for the heading
// rule, whose messages differ.
std::vector<std::string> summarise(const std::vector<AccessibilityViolation>& violations) {
  std::vector<std::string> out;
  for (const AccessibilityViolation& violation : violations) {
    // Both arms have to be string views for the conditional to have one type. The view only
    // borrows the text, so the line below copies it into the result.
    const std::string_view detail = violation.key.view() == "acc.heading_hierarchy"
                                        ? violation.message.view()
                                        : std::string_view(violation.element);
    out.push_back(std::string(violation.key.view()) + " | " + std::string(detail));
  }
  return out;
}

// The page's issues; its violations are appended to `violations`.
std::vector<WarningOutput> check(const base::html::Document& document,
                                 std::vector<AccessibilityViolation>& violations) {
  std::vector<WarningOutput> issues;
  // The list writes into issues, so issues must be declared first, and it is issues that is
  // returned.
  IssueList list(issues);
  EntryRoom room;
  analyze_accessibility(PageFacts(document), violations, list, room);
  return issues;
}

// expected holds lines in the format of summarise, in the order in which the violations are found.
struct Case {
  const char* name;
  std::string html;
  std::vector<std::string> expected;
};

// GoogleTest prints a parameter through this operator. Without it, a failure would show the raw
// bytes of the struct instead of the case name.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// A page with a language, so that only the body's elements decide.
std::string page(const std::string& body) {
  // The lang attribute keeps acc.missing_lang out of the results. Cases about the language write
  // out the whole page instead.
  return "<!doctype html><html lang=\"en\"><body>" + body + "</body></html>";
}

class AccessibilityRules : public ::testing::TestWithParam<Case> {};

TEST_P(AccessibilityRules, FindTheViolations) {
  const Case& c = GetParam();
  const auto document = base::html::Document::parse(c.html);
  std::vector<AccessibilityViolation> violations;
  const std::vector<WarningOutput> issues = check(document, violations);
  EXPECT_EQ(summarise(violations), c.expected);
  // The loop indexes both lists with one counter, so a difference in length has to end the test
  // here.
  ASSERT_EQ(issues.size(), violations.size());
  for (std::size_t i = 0; i < issues.size(); ++i) {
    EXPECT_EQ(issues[i].message, violations[i].message);
    EXPECT_EQ(issues[i].key, violations[i].key);
    // Issues carry no link and have medium severity whichever rule fired; link and location of the
    // violation stay null after the analysis.
    EXPECT_EQ(issues[i].link, std::nullopt);
    EXPECT_EQ(issues[i].severity, Severity::kMedium);
    EXPECT_EQ(violations[i].link, nullptr);
    EXPECT_EQ(violations[i].location, nullptr);
  }
}

// Elements are written back from the parsed document, so an unquoted src=i in the source is
// expected with quotes. For alt and aria-label, presence is enough, even when the value is empty.
// An image without alt inside an otherwise empty link breaks two rules. An id with a quote or
// backslash finds no label, even one whose for is identical, but aria-label still names the input.
// Each heading is compared with the one before it: h1 to h3 fires, h3 back to h2 does not. The
// last page has its elements nearly in reverse, to show that rules, not document position, set the
// order.
INSTANTIATE_TEST_SUITE_P(
    Pages, AccessibilityRules,
    ::testing::Values(
        Case{"CleanPage",
             page("<img src=a.png alt=A><a href=/>Home</a><button>Go</button>"
                  "<label for=q>Find</label><input id=q><h1>T</h1><h2>S</h2>"),
             {}},
        Case{"ImageWithoutAlt",
             page("<img src=\"a.png\">"),
             {"acc.missing_alt_text | <img src=\"a.png\">"}},
        Case{"EmptyAltPasses", page("<img src=a.png alt>"), {}},
        Case{"EmptyAriaLabelNamesALink", page("<a href=/ aria-label></a>"), {}},
        Case{"ImageWithEmptyAltNamesALink", page("<a href=/><img src=i alt=\"\"></a>"), {}},
        Case{"ImageWithoutAltInALinkGivesTwo",
             page("<a href=/><img src=i></a>"),
             {"acc.missing_alt_text | <img src=\"i\">",
              "acc.empty_link | <a href=\"/\"><img src=\"i\"></a>"}},
        Case{"WhiteSpaceIsNoText",
             page("<a href=/> \n&nbsp;\t</a>"),
             {"acc.empty_link | <a href=\"/\"> \n&nbsp;\t</a>"}},
        Case{"TextInANestedElementNamesALink", page("<a href=/><span><b>Docs</b></span></a>"), {}},
        Case{"LinkWithoutHrefIsExamined",
             page("<a name=top></a>"),
             {"acc.empty_link | <a name=\"top\"></a>"}},
        Case{"LabelledbyAndTitleDoNotNameALinkOrButton",
             page("<a href=/ aria-labelledby=x title=T></a><button title=T></button>"),
             {"acc.empty_link | <a href=\"/\" aria-labelledby=\"x\" title=\"T\"></a>",
              "acc.empty_button | <button title=\"T\"></button>"}},
        Case{"ButtonNamedByAnImage", page("<button><img src=i alt=Send></button>"), {}},
        Case{"InputsThatNeedNoLabel",
             page("<input type=hidden><input type=HIDDEN><input type=submit>"
                  "<input type=button><input type=image>"),
             {}},
        Case{"InputWithoutTypeIsExamined",
             page("<input name=q>"),
             {"acc.missing_form_label | <input name=\"q\">"}},
        Case{"LabelAnywhereWithMatchingFor",
             page("<input id=email type=email><p><label for=email>Mail</label></p>"),
             {}},
        Case{"WrappingLabelWithoutForDoesNotCount",
             page("<label>Name <input name=n></label>"),
             {"acc.missing_form_label | <input name=\"n\">"}},
        Case{"AriaAttributesLabelAnInput",
             page("<input aria-label=Search><input aria-labelledby=h>"),
             {}},
        Case{"IdWithAQuoteFindsNoLabel",
             page("<label for=\"it's\">X</label><input id=\"it's\">"
                  "<input id=\"it's\" aria-label=X>"),
             {"acc.missing_form_label | <input id=\"it's\">"}},
        // The id is compared as written, never read as selector text.
        Case{"IdWithABackslashFindsNoLabel",
             page("<label for=\"a\\62\">X</label><label for=ab>Y</label><input id=\"a\\62\">"),
             {"acc.missing_form_label | <input id=\"a\\62\">"}},
        Case{"IdCannotWidenTheLookup",
             page("<label for=b>X</label><input id=\"a'],label[for='b\">"),
             {"acc.missing_form_label | <input id=\"a'],label[for='b\">"}},
        Case{"SelectAndTextareaAreNotExamined", page("<select></select><textarea></textarea>"), {}},
        Case{"EmptyLangPasses", "<html lang=\"\"><body><p>x</p></body></html>", {}},
        Case{"MissingLangNamesTheHtmlElement",
             "<html><body><p>x</p></body></html>",
             {"acc.missing_lang | <html>"}},
        Case{"SourceWithoutHtmlTagIsJudgedOnTheParsersElement",
             "<p>x</p>",
             {"acc.missing_lang | <html>"}},
        Case{"SkippedHeadingLevels",
             page("<h1>a</h1><h3>b</h3><h2>c</h2><h4>d</h4>"),
             {"acc.heading_hierarchy | Skipped heading level: h1 to h3",
              "acc.heading_hierarchy | Skipped heading level: h2 to h4"}},
        Case{"FirstHeadingNeverFires", page("<h4>a</h4><h5>b</h5><h1>c</h1>"), {}},
        Case{"SameLevelTwice", page("<h2>a</h2><h2>b</h2>"), {}},
        Case{"RulesInTableOrder",
             "<html><body><h1>t</h1><h6>u</h6><input><button></button><a></a><img></body></html>",
             {"acc.missing_alt_text | <img>", "acc.empty_link | <a></a>",
              "acc.empty_button | <button></button>", "acc.missing_form_label | <input>",
              "acc.missing_lang | <html>",
              "acc.heading_hierarchy | Skipped heading level: h1 to h6"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(AccessibilityScore, FivePointsPerViolationNeverBelowZero) {
  struct Row {
    std::size_t violations;
    double score;
  };
  // The score is 100 minus 5 per violation: 19 give 5, 20 give 0, and 25 would give -25 but stay
  // at 0. These are whole numbers, which a double holds exactly, so comparing with EXPECT_EQ is
  // sound.
  for (const Row& row : {Row{0, 100.0}, Row{1, 95.0}, Row{3, 85.0}, Row{10, 50.0}, Row{19, 5.0},
                         Row{20, 0.0}, Row{25, 0.0}}) {
    EXPECT_EQ(accessibility_score(row.violations), row.score) << row.violations;
  }
}

TEST(AccessibilityViolations, AppendToTheCallersListAndAnswerForAllOfIt) {
  const auto document = base::html::Document::parse(page("<img src=b>"));
  // A violation that was in the list before the call and has no match in the page, which holds
  // only an image.
  std::vector<AccessibilityViolation> violations(
      1,
      {"acc.empty_link", "WCAG 2.4.4", {}, "<a>", {}, "Link contains no text or alternative text"});
  const auto issues = check(document, violations);
  ASSERT_EQ(violations.size(), 2u);
  EXPECT_EQ(violations[1].guideline, "WCAG 1.1.1");
  // Issues are made for the whole list, the earlier violation included and first. A second run on
  // the same list would therefore report the violations of the first run again.
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].key, "acc.empty_link");
  EXPECT_EQ(issues[1].message, "Image missing alt text");
}

// The list is sized once for the violations found, also after those already in it, and the
// rule texts of a violation are the rule table's own, not a copy per violation.
TEST(AccessibilityViolations, ListIsSizedOnceAndSharesTheRuleTexts) {
  // Six violations over five rules. The second link has text and must be left out, and the two
  // empty links give a pair that came from the same rule.
  const auto document = base::html::Document::parse(
      "<html><body><a href=/1></a><a href=/2>two</a><a href=/3></a><img><input id=q>"
      "<h1>a</h1><h4>b</h4></body></html>");
  // Starts once from an empty list and once from three earlier violations, since room has to be
  // made for the new ones on top of those held.
  for (const std::size_t held : {0u, 3u}) {
    std::vector<AccessibilityViolation> violations(
        held, {"acc.empty_button", "WCAG 4.1.2", {}, "<button></button>", {}, "Button"});
    // Asks for spare capacity to be dropped, so that the capacity measured after the call comes
    // from the analysis and not from this constructor.
    violations.shrink_to_fit();
    check(document, violations);
    // Only the violations after those already held are compared; the earlier ones are skipped by
    // their number.
    EXPECT_EQ(summarise({violations.begin() + static_cast<std::ptrdiff_t>(held), violations.end()}),
              (std::vector<std::string>{
                  "acc.missing_alt_text | <img>", "acc.empty_link | <a href=\"/1\"></a>",
                  "acc.empty_link | <a href=\"/3\"></a>",
                  "acc.missing_form_label | <input id=\"q\">", "acc.missing_lang | <html>",
                  "acc.heading_hierarchy | Skipped heading level: h1 to h4"}))
        << held;
    // Appending one by one would usually leave unused room: with doubling, six appends to an empty
    // vector end at a capacity of 8. Equal values show that the space was reserved to fit.
    EXPECT_EQ(violations.capacity(), violations.size()) << held;
    // The image violation comes first among the new ones, so the two link violations are at
    // offsets 1 and 2.
    const AccessibilityViolation& first_link = violations[held + 1];
    const AccessibilityViolation& second_link = violations[held + 2];
    // Compares addresses, not characters: two separate copies of the text would be equal as
    // strings and fail here.
    EXPECT_EQ(first_link.key.view().data(), second_link.key.view().data());
    EXPECT_EQ(first_link.message.view().data(), second_link.message.view().data());
    EXPECT_EQ(first_link.guideline.view().data(), second_link.guideline.view().data());
  }
}

// The acc.* keys are not in the catalogue: the check must not ask it for them.
TEST_F(LogTest, AccessibilityIssuesLogNoMissingTranslation) {
  const std::string path = open_file("acc.log");
  // Four rules fire on this source: the image without alt, the empty link, the missing language
  // and the step from h1 to h3. So keys that could have been looked up were in use when the log is
  // found empty.
  const auto document = base::html::Document::parse("<img><a></a><h1>a</h1><h3>b</h3>");
  std::vector<AccessibilityViolation> violations;
  EXPECT_EQ(check(document, violations).size(), 4u);
  // This has to come before make_simple_warning below, which writes to the same file.
  EXPECT_EQ(testing::TempDir::read(path), "");
  EXPECT_TRUE(received_lines().empty());
  // The same key through the catalogue would have left a line.
  make_simple_warning("acc.missing_alt_text");
  // Shows that a missing translation does reach this file; without it, the empty log above could
  // just as well mean that nothing was being captured.
  EXPECT_NE(testing::TempDir::read(path).find("Translation for key 'acc.missing_alt_text'"),
            std::string::npos);
}

}  // namespace
}  // namespace tarvelin
