/*
 * Runs small HTML pages through the internationalization check and compares its warning messages,
 * text and order included. The table cases start from a default page, replace its html tag, head
 * or body, and pass through parsing and run_on_document, with a fresh analyzer for each case
 * because the analyzer's fields keep what a page declared. Other tests read those fields after a
 * run, hold the date scanner against a regular expression on random text, and exercise the text
 * collector and the factory on their own.
 */
#include "quarnel/analyzers/internationalization_analyzer.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/html/document.h"
#include "base/regex.h"
#include "quarnel/analyzers/run_on_document.h"
#include "quarnel/page/analyzer_registry.h"

namespace tarvelin {
namespace {

// A page that passes every check; each case replaces one part.
struct Page {
  // The language here and the Content-Language in the head have to stay equal: the check compares
  // the two as text, so changing one alone would add a mismatch warning to the cases that keep the
  // default page.
  std::string html_open = "<html lang=\"en-US\">";
  std::string head =
      "<meta charset=\"UTF-8\">"
      "<meta http-equiv=\"Content-Language\" content=\"en-US\">";
  std::string body = "<p>Hello</p>";

  // Joins the parts without escaping. html_open must therefore be a complete tag, while head and
  // body hold only what goes inside their elements.
  std::string html() const {
    return "<!doctype html>" + html_open + "<head>" + head + "</head><body>" + body +
           "</body></html>";
  }
};

// Puts a charset declaration in front of the given markup, since the default head is replaced as a
// whole and a case about alternates would otherwise report a missing encoding too.
// Content-Language goes away with the default head, and the html tag stays en-US.
Page with_head(std::string head) {
  Page page;
  page.head = "<meta charset=utf-8>" + head;
  return page;
}

// Keeps the default html tag and head, which are quiet, so that whatever is reported comes from
// the given body.
Page with_body(std::string body) {
  Page page;
  page.body = std::move(body);
  return page;
}

// The default head has no Content-Language on purpose: with the one from Page, a case such as
// lang=pt-BR would report a mismatch against en-US as well. A caller that passes its own head must
// bring a charset too, unless the missing charset is what it tests.
Page with_html(std::string html_open, std::string head = "<meta charset=utf-8>") {
  Page page;
  page.html_open = std::move(html_open);
  page.head = std::move(head);
  return page;
}

// Takes the analyzer by reference so that a caller can read its fields after the run. std::get
// throws if the result holds something other than the warning list, which fails the test at that
// point.
std::vector<WarningOutput> run(InternationalizationAnalyzer& analyzer, const Page& page) {
  const auto document = base::html::Document::parse(page.html());
  AnalyzerResult result =
      run_on_document(analyzer, document, *base::Url::parse("https://example.com/"));
  auto issues = std::get<std::vector<WarningOutput>>(std::move(result));
  // Checks what every warning of this analyzer must have, low severity and a link, so the cases
  // need to list only messages. The checks don't stop the run, and each failure prints the message
  // it belongs to.
  for (const WarningOutput& issue : issues) {
    EXPECT_EQ(issue.severity, Severity::kLow) << issue.message;
    EXPECT_TRUE(issue.link) << issue.message;
  }
  return issues;
}

// Keeps the order of the warnings, so comparing the result with a list also checks the order in
// which the steps report.
std::vector<std::string> messages(const std::vector<WarningOutput>& issues) {
  std::vector<std::string> out;
  for (const WarningOutput& issue : issues) out.push_back(issue.message);
  return out;
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits and underscores only.
struct Case {
  const char* name;
  Page page;
  std::vector<std::string> expected;  // messages, in step order
};

// GoogleTest finds this overload through the type's namespace and prints the case name when a test
// fails; without it the parameter would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class InternationalizationRules : public ::testing::TestWithParam<Case> {};

TEST_P(InternationalizationRules, ReportTheIssuesInStepOrder) {
  InternationalizationAnalyzer analyzer;
  // Compares the whole lists, so an unexpected extra warning fails a case just as a missing one
  // does.
  EXPECT_EQ(messages(run(analyzer, GetParam().page)), GetParam().expected);
}

// These texts are compared in full, so a change of wording in the check has to be repeated here.
const std::string kMissingLang = "Missing language declaration (html lang attribute)";
const std::string kMismatch = "Mismatch between html lang attribute and meta content-language";
// Expected when a page has several hreflang alternates and none is written exactly x-default. A
// single alternate, as in RelMatchesInAnyCase, does not ask for one, and X-Default in capitals
// does not count as one.
const std::string kMissingXDefault = "Missing x-default hreflang";
const std::string kMissingCharset = "Missing character encoding declaration";
const std::string kRtl = "RTL languages detected but no RTL support found";

// Inserts both values unescaped between double quotes. A quote inside href must be written as a
// character reference, as QuotedHrefIsCleaned does, or it would end the attribute early.
std::string alternate(const std::string& lang, const std::string& href) {
  return "<link rel=\"alternate\" hreflang=\"" + lang + "\" href=\"" + href + "\">";
}

// Cases in which two rules meet show the step order: a missing lang comes before the mismatch, and
// alternate problems come before the missing x-default. Several rules compare plain text.
// Content-Language EN differs from lang en, and the lang code en-us fails where en-US passes. For
// dates, one text written twice is quiet, while 1.2.3 next to 2024.1.1 is reported even though the
// first is a version number and the second stands in a script. Time elements need a zone or a full
// date: 10:00+02:00 and 2024-05-01 pass, 2024 and 10:00z don't, and a time element without
// datetime is skipped.
INSTANTIATE_TEST_SUITE_P(
    Pages, InternationalizationRules,
    ::testing::Values(
        Case{"CleanPage", Page{}, {}}, Case{"MissingLang", with_html("<html>"), {kMissingLang}},
        Case{"MissingLangWithContentLanguage",
             with_html("<html>",
                       "<meta charset=utf-8><meta http-equiv=content-language content=en>"),
             {kMissingLang, kMismatch}},
        Case{"ContentLanguageMoreSpecific",
             with_html("<html lang=en>",
                       "<meta charset=utf-8><meta http-equiv=content-language content=en-US>"),
             {kMismatch}},
        Case{"ContentLanguageInAnotherCase",
             with_html("<html lang=en>",
                       "<meta charset=utf-8><meta http-equiv=content-language content=EN>"),
             {kMismatch}},
        Case{"ContentLanguageWithoutContent",
             with_html("<html lang=fr>", "<meta charset=utf-8><meta http-equiv=content-language>"),
             {}},
        Case{"LowerCaseRegion",
             with_html("<html lang=en-us>"),
             {"Invalid language code format: en-us"}},
        Case{"ValidCodes", with_html("<html lang=pt-BR>"), {}},
        Case{"ScriptSubtag", with_html("<html lang=zh-Hans>"), {}},
        Case{"NumericRegion", with_html("<html lang=es-419>"), {}},
        Case{"PrivateUseAfterTheRegion", with_html("<html lang=en-US-x-twain>"), {}},
        Case{
            "UpperCaseLanguage", with_html("<html lang=EN>"), {"Invalid language code format: EN"}},
        Case{"ThreeLetters", with_html("<html lang=eng>"), {"Invalid language code format: eng"}},
        Case{"Underscore", with_html("<html lang=en_US>"), {"Invalid language code format: en_US"}},
        Case{"EmptyLang", with_html("<html lang>"), {"Invalid language code format: "}},
        Case{"DuplicateHreflangThenMissingXDefault",
             with_head(alternate("en", "https://example.com/") +
                       alternate("fr", "https://example.com/fr/") + alternate("en", "/again")),
             {"Duplicate hreflang found: en", kMissingXDefault}},
        Case{"OneLanguageBesidesXDefault",
             with_head(alternate("en", "https://example.com/") +
                       alternate("x-default", "https://example.com/")),
             {}},
        Case{"TwoLanguagesWithXDefault",
             with_head(alternate("en", "https://example.com/") +
                       alternate("de", "https://example.com/de/") +
                       alternate("x-default", "https://example.com/")),
             {}},
        Case{"RelativeAlternateStillCounts",
             with_head(alternate("de", "/de/") + alternate("fr", "https://example.com/fr/")),
             {"Invalid URL in hreflang alternate: /de/", kMissingXDefault}},
        Case{"AlternateWithoutHref",
             with_head("<link rel=alternate hreflang=de>"),
             {"Invalid URL in hreflang alternate: "}},
        Case{"QuotedHrefIsCleaned",
             with_head(alternate("de", "\\&quot;https://example.com/de/&quot;")),
             {}},
        Case{"XDefaultIsCaseSensitive",
             with_head(alternate("en", "https://example.com/") +
                       alternate("X-Default", "https://example.com/")),
             {kMissingXDefault}},
        Case{"RelWithAnotherWordIsNoAlternate",
             with_head("<link rel=\"alternate nofollow\" hreflang=en href=/a>"
                       "<link rel=\"alternate nofollow\" hreflang=fr href=/b>"),
             {}},
        Case{"RelMatchesInAnyCase",
             with_head("<link rel=ALTERNATE hreflang=en href=/a>"),
             {"Invalid URL in hreflang alternate: /a"}},
        Case{"NoCharset", with_html("<html lang=en>", ""), {kMissingCharset}},
        Case{"FirstDeclarationWithoutCharsetWins",
             with_html("<html lang=en>",
                       "<meta http-equiv=Content-Type content=text/html><meta charset=latin-9>"),
             {}},
        Case{"ContentTypeDeclaration",
             with_html("<html lang=en>",
                       "<meta http-equiv=content-type content=\"text/html; charset=UTF-8\">"),
             {}},
        Case{"ContentTypeKeepsWhatFollowsTheCharset",
             with_html("<html lang=en>",
                       "<meta http-equiv=Content-Type content=\"text/html; charset=utf-8; x=y\">"),
             {"Non-standard character encoding: utf-8; x=y"}},
        Case{"CharsetWithoutHyphen",
             with_html("<html lang=en>", "<meta charset=UTF8>"),
             {"Non-standard character encoding: utf8"}},
        Case{"LatinOne", with_html("<html lang=en>", "<meta charset=ISO-8859-1>"), {}},
        Case{"RightToLeftWithoutMarkup", with_html("<html lang=ar>"), {kRtl}},
        Case{"RightToLeftRegion", with_html("<html lang=ar-EG>"), {kRtl}},
        Case{"RightToLeftMarkupAnywhere",
             [] {
               // with_html sets only the html tag and the head, so the body is filled in
               // afterwards. The dir value is in capitals and sits on a paragraph, which shows
               // that right-to-left markup counts in any case and on an element other than html.
               Page page = with_html("<html lang=he>");
               page.body = "<p dir=RTL>שלום</p>";
               return page;
             }(),
             {}},
        Case{"UpperCaseRtlCodeIsNotRecognised",
             with_html("<html lang=AR>"),
             {"Invalid language code format: AR"}},
        Case{"RightToLeftAlternate", with_head(alternate("fa", "https://example.com/fa/")), {kRtl}},
        Case{"OneDate", with_body("<p>Published 2024-01-15.</p>"), {}},
        Case{"SameDateTwice", with_body("<p>2024-01-15 and again 2024-01-15</p>"), {}},
        Case{"TwoNotations",
             with_body("<p>2024-01-15 or 15/01/2024</p>"),
             {"Multiple date formats detected: 2024-01-15, 15/01/2024"}},
        Case{"VersionNumbersAndScriptsCount",
             with_body("<p>Version 1.2.3</p><script>var d = '2024.1.1';</script>"),
             {"Multiple date formats detected: 1.2.3, 2024.1.1"}},
        Case{"DatesOutsideTheBodyDoNotCount",
             with_head("<meta charset=utf-8><title>2024-01-01 1.2.3</title>"),
             {}},
        Case{"UnicodeDigits",
             with_body("<p>٢٠٢٤-٠١-١٥ and 2024-01-15</p>"),
             {"Multiple date formats detected: ٢٠٢٤-٠١-١٥, 2024-01-15"}},
        Case{"TemplatePlaceholder",
             with_body("<p>Hello {{ name }}</p>"),
             {"Found potential untranslated content marker: {{"}},
        Case{"MarkersInTableOrder",
             with_body("<p>${price} TODO_TRANSLATE [[x]]</p><script>var __x = 1;</script>"),
             {"Found potential untranslated content marker: TODO_TRANSLATE",
              "Found potential untranslated content marker: [[",
              "Found potential untranslated content marker: __",
              "Found potential untranslated content marker: ${"}},
        Case{"MarkersAreCaseSensitive", with_body("<p>translate_me</p>"), {}},
        Case{
            "TimeElements",
            with_body("<time datetime=\"2024-05-01T10:00:00Z\"></time>"
                      "<time datetime=\"10:00+02:00\"></time><time datetime=\"2024-05-01\"></time>"
                      "<time datetime=\"10:00\"></time><time datetime=\"10:00z\"></time>"
                      "<time datetime=\"2024\"></time><time datetime=\"\"></time><time>now</time>"),
            {"Time element missing timezone information: 10:00",
             "Time element missing timezone information: 10:00z",
             "Time element missing timezone information: 2024",
             "Time element missing timezone information: "}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(InternationalizationState, HoldsWhatThePageDeclares) {
  InternationalizationAnalyzer analyzer;
  // Here "en" comes only from the html tag and the other two languages only from the alternates,
  // so the expected set proves that both sources are merged.
  Page page = with_html("<html lang=en>", "<meta charset=utf-8>" +
                                              alternate("de", "https://example.com/de/") +
                                              alternate("x-default", "https://example.com/"));
  page.body = "<p dir=rtl>1.2.3 and 4.5.6</p>";
  // The returned warnings are dropped; this test is about the fields that the run leaves behind in
  // the analyzer.
  run(analyzer, page);
  EXPECT_EQ(analyzer.html_lang, "en");
  EXPECT_EQ(analyzer.languages, (std::set<std::string>{"en", "de", "x-default"}));
  // The matches stay in the order of the text.
  EXPECT_EQ(analyzer.date_matches, (std::vector<std::string>{"1.2.3", "4.5.6"}));
  EXPECT_TRUE(analyzer.has_rtl_markup);
}

// The scanner against the pattern itself, on short texts of digits (ASCII, Arabic-Indic,
// Devanagari), separators, a superscript two (a number but no decimal digit) and letters.
TEST(InternationalizationDates, ScannerFindsWhatThePatternFinds) {
  // Each separator is matched on its own, so a mixed text such as 1-2/3 matches too.
  static const base::Regex& pattern = base::Regex::builtin(R"(\d{1,4}[-/\.]\d{1,2}[-/\.]\d{1,4})");
  // The multi-digit pieces make matches frequent and also build digit runs longer than four, where
  // the place at which a match starts or ends is easiest to get wrong.
  const std::vector<std::string> pieces = {"0", "1", "2", "9", "-", "/",  ".",   "٢",
                                           "३", "²", "a", " ", ":", "12", "2024"};
  // The fixed seed yields the same texts on every run, so a failing text can be reproduced.
  std::mt19937 random(2024);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Gives 0 to 23 pieces, so the empty text is covered as well.
    const std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    std::vector<std::string_view> expected;
    for (const base::Match& match : pattern.find_all(text)) expected.push_back(match.text);
    // Stops at the first difference and prints its text, instead of repeating similar failures
    // over the remaining rounds.
    ASSERT_EQ(find_date_like_texts(text), expected) << text;
  }
}

TEST(InternationalizationDates, MatchesSpanWhereThePatternDoes) {
  struct Row {
    const char* text;
    std::vector<std::string_view> dates;
  };
  for (const Row& row : {
           Row{"on 2024-01-15, 15/01/2024 and 1.2.3", {"2024-01-15", "15/01/2024", "1.2.3"}},
           Row{"12345-6-7", {"2345-6-7"}},
           Row{"1-2-123456-7-8", {"1-2-1234", "56-7-8"}},
           Row{"1-123-4-5", {"123-4-5"}},
           Row{"10.0.0.1", {"10.0.0"}},
           Row{"2024-01-", {}},
           Row{"", {}},
       }) {
    EXPECT_EQ(find_date_like_texts(row.text), row.dates) << row.text;
  }
}

TEST(InternationalizationText, CollectsTheTextOfEverySelectedElement) {
  const auto document =
      base::html::Document::parse("<body><p>a<b>b</b></p><p>c</p><script>d</script></body>");
  static const base::html::Selector& paragraphs = base::html::Selector::builtin("p");
  // The nested b element is not itself selected, but its text belongs to the first paragraph and
  // appears once. Texts are joined without a separator, and the script's text stays out because
  // only paragraphs are selected.
  EXPECT_EQ(collect_selection_text(document.select(paragraphs)), "abc");
  EXPECT_EQ(collect_selection_text({}), "");
}

TEST(InternationalizationAnalyzerFactory, BuildsAnEmptyOne) {
  const AnalyzerSettings settings = AnalyzerSettings::defaults();
  std::unique_ptr<Analyzer> check =
      create_page_check(AnalyzerKind::kInternationalization,
                        {.page_url = "https://example.com/", .settings = settings});
  // The factory returns the base type; the cast is null if it built a different check, and the
  // assertion below has to stop the test before the pointer is used.
  auto* i18n = dynamic_cast<InternationalizationAnalyzer*>(check.get());
  ASSERT_NE(i18n, nullptr);
  // Before a run, html_lang has no value at all, which differs from the empty string of a page
  // with a bare lang attribute.
  EXPECT_FALSE(i18n->html_lang);
  EXPECT_TRUE(i18n->languages.empty());
}

}  // namespace
}  // namespace tarvelin
