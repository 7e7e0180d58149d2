/*
 * Runs the JavaScript check on short HTML texts and compares the keys or messages of its warnings
 * in the order reported. Two tables feed one parameterized test: the first is about script
 * elements with a src and their preload hints, the second about inline script text and handler
 * attributes. The remaining tests look at full message texts, at how hosts are compared, and at
 * the record the analyzer keeps after a run.
 */
#include "quarnel/analyzers/javascript_analyzer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/html/document.h"
#include "support/warning_lists.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::keys_of;
using testing::messages_of;

// The www matters: hosts are compared as text, so scripts from example.com count as third-party
// for this page.
constexpr std::string_view kPageUrl = "https://www.example.com/page";

// Parses the page and calls the check directly. The warnings arrive through the IssueList, which
// fills the local vector, and not through the return value, which is expected to be false. The
// analyzer belongs to the caller, who can set its options before the run and read its fields
// afterwards.
std::vector<WarningOutput> run(JavaScriptAnalyzer& analyzer, const std::string& html,
                               std::string_view page_url = kPageUrl) {
  const base::html::Document document = base::html::Document::parse(html);
  const std::optional<base::Url> url = base::Url::parse(page_url);
  EXPECT_TRUE(url);
  std::vector<WarningOutput> issues;
  IssueList list(issues);
  EXPECT_FALSE(analyzer.check(PageFacts(document), *url, list));
  return issues;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within its table.
struct KeysCase {
  const char* name;
  std::string html;
  std::vector<std::string> keys;
};

// Both tables below instantiate this one fixture; their prefixes, Pass1 and Pass2And3, keep the
// test names apart.
class JavaScriptKeysTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(JavaScriptKeysTest, ReportsTheseKeysInOrder) {
  JavaScriptAnalyzer analyzer;
  // The order of the keys counts, and a key appears once for each warning, so repeated keys in a
  // case are meant.
  EXPECT_EQ(keys_of(run(analyzer, GetParam().html)), GetParam().keys);
}

// Scripts on the page's own host with a preload hint: only what the case adds is reported.
const std::string kHint = R"(<link rel="preload" href="/a.js">)";

// Most cases add a hint so that js.missing_preload_hint stays out of the result.
// HintInsideTheGrandparent has three scripts: the first finds the hint in its div; the second has
// the paragraph as its grandparent, which holds none, and gives the only warning; the third has
// the body as its grandparent and finds the hint there. The rel value has to be preload alone, as
// "preload prefetch" is not accepted. A src that starts with // gets no third-party, integrity or
// crossorigin warning, unlike the same host written with https.
INSTANTIATE_TEST_SUITE_P(
    Pass1, JavaScriptKeysTest,
    ::testing::Values(
        KeysCase{"AsyncAndDeferInHead",
                 "<head>" + kHint + R"(<script src="/a.js" async defer></script></head>)",
                 {"js.redundant_attributes"}},
        KeysCase{
            "DeferInHead", "<head>" + kHint + R"(<script src="/a.js" defer></script></head>)", {}},
        KeysCase{"SyncInHeadWithoutHint",
                 R"(<head><script src="/a.js"></script></head>)",
                 {"js.blocking_render", "js.missing_preload_hint", "js.sync_script_in_head"}},
        KeysCase{"HintWithAnotherRelToken",
                 R"(<head><link rel="preload prefetch" href="/a.js">)"
                 R"(<script src="/a.js" defer></script></head>)",
                 {"js.missing_preload_hint"}},
        // The hint is looked for below the script's grandparent only.
        KeysCase{
            "HintOutsideTheGrandparent",
            R"(<body><div><p><script src="/a.js" defer></script></p></div>)" + kHint + "</body>",
            {"js.missing_preload_hint"}},
        KeysCase{"HintInsideTheGrandparent",
                 R"(<body><div><p><script src="/a.js" defer></script></p>)" + kHint +
                     R"(</div><div><p><span><script src="/a.js" defer></script></span></p>)"
                     R"(<script src="/a.js" defer></script></div></body>)",
                 {"js.missing_preload_hint"}},
        // The first script's grandparent closes after the second script's has opened.
        KeysCase{"HintAfterAShallowerScript",
                 R"(<body><div><p><b><script src="/a.js" defer></script></b>)"
                 R"(<script src="/a.js" defer></script>)" +
                     kHint + "</p></div></body>",
                 {}},
        // Hints of the same URL on both sides of the script, one of them outside its
        // grandparent.
        KeysCase{"HintInsideAfterOneOutsideBefore",
                 "<body><div>" + kHint +
                     R"(</div><div><p><script src="/a.js" defer></script></p>)" + kHint +
                     "</div></body>",
                 {}},
        KeysCase{"HintInsideBeforeOneOutsideAfter",
                 "<body><div>" + kHint + R"(<p><script src="/a.js" defer></script></p></div>)" +
                     kHint + "</body>",
                 {}},
        KeysCase{"HintsOutsideOnBothSides",
                 "<body><div>" + kHint +
                     R"(</div><div><p><script src="/a.js" defer></script></p></div>)" + kHint +
                     "</body>",
                 {"js.missing_preload_hint"}},
        KeysCase{"QuoteInSrc",
                 R"(<body><div><p><script src="/it's.js" defer></script></p></div></body>)",
                 {"js.missing_preload_hint"}},
        KeysCase{"ModuleWithDefer",
                 "<body>" + kHint + R"(<script type="module" src="/a.js" defer></script></body>)",
                 {"js.module_without_async"}},
        KeysCase{"TypeTextJavascript",
                 "<body>" + kHint +
                     R"(<script type="text/javascript" src="/a.js" async></script></body>)",
                 {"js.unnecessary_type"}},
        KeysCase{"PlainHttp",
                 std::string("<body>") +
                     R"(<link rel="preload" href="http://www.example.com/a.js">)" +
                     R"(<script src="http://www.example.com/a.js" async></script></body>)",
                 {"js.insecure_http"}},
        KeysCase{
            "CdnWithoutIntegrity",
            R"(<body><link rel="preload" href="https://cdn.jsdelivr.net/x.js">)"
            R"(<script src="https://cdn.jsdelivr.net/x.js" async crossorigin></script></body>)",
            {"js.missing_integrity", "js.third_party_script_loaded"}},
        KeysCase{"CdnWithEmptyIntegrity",
                 R"(<body><link rel="preload" href="https://cdn.jsdelivr.net/x.js">)"
                 R"(<script src="https://cdn.jsdelivr.net/x.js" async integrity crossorigin>)"
                 R"(</script></body>)",
                 {"js.third_party_script_loaded"}},
        KeysCase{"RelativeCdnPathIsNotTested",
                 std::string("<body>") + R"(<link rel="preload" href="//cdn.jsdelivr.net/x.js">)" +
                     R"(<script src="//cdn.jsdelivr.net/x.js" async></script></body>)",
                 {}}),
    [](const ::testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.name); });

// The text goes in unescaped, so it must not contain a closing script tag, which would end the
// element early.
std::string inline_script(std::string_view text) {
  return "<body><script>" + std::string(text) + "</script></body>";
}

// The size limit is inclusive: 5000 bytes pass and 5001 are reported. Text is searched for plain
// substrings in places, so "unescape(" also contains "escape(" and gives two deprecated_api
// warnings, while eval is found even with a blank before its parenthesis. JSON-LD is searched like
// any other inline script, and a console.log inside one of its strings is reported.
// HandlerAttributes writes three handler attributes on two elements and expects two warnings.
INSTANTIATE_TEST_SUITE_P(
    Pass2And3, JavaScriptKeysTest,
    ::testing::Values(
        KeysCase{"InlineAtTheLimit", inline_script(std::string(5000, 'x')), {}},
        KeysCase{"InlineOverTheLimit",
                 inline_script(std::string(5001, 'x')),
                 {"js.large_inline_script"}},
        // The ampersand is measured as its five-character reference: 4998 - 1 + 5 = 5002.
        KeysCase{"AmpersandCountsFiveBytes",
                 inline_script(std::string(4997, 'x') + "&"),
                 {"js.large_inline_script"}},
        KeysCase{"ConsoleDocumentWriteEval",
                 inline_script("console.warn(1); document.write(2); eval (3)"),
                 {"js.console_log", "js.document_write", "js.eval_usage", "js.deprecated_api"}},
        KeysCase{"UnescapeFiresEscapeToo",
                 inline_script("unescape(x)"),
                 {"js.deprecated_api", "js.deprecated_api"}},
        KeysCase{"JsonLdIsAnInlineScript",
                 R"(<script type="application/ld+json">{"a": "console.log"}</script>)",
                 {"js.console_log"}},
        KeysCase{"HandlerAttributes",
                 R"x(<button onclick="a()" onmouseover="b()">x</button><p onmouseover="c()">)x",
                 {"js.inline_event_handler", "js.inline_event_handler"}}),
    [](const ::testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.name); });

TEST(JavaScriptAnalyzer, MessagesCarryTheirValues) {
  JavaScriptAnalyzer analyzer;
  // The size in the message is 29 + 2 + 10 + 5000 = 5041: the x's, the two UTF-8 bytes of the
  // accented letter, " unescape(" with its leading blank, and the y's. The raw strings around the
  // button use the delimiter x because the handler's text contains a parenthesis followed by a
  // quote, which would end a plain raw string.
  const auto issues =
      run(analyzer, R"(<head><script type="text/JavaScript" src='\"/a.js\"' async></script>)"
                    R"x(</head><body><button onclick="x()">b</button><script>)x" +
                        std::string(29, 'x') + "\xC3\xA9 unescape(" + std::string(5000, 'y') +
                        "</script></body>");
  // Warnings follow the passes and not the page: the button stands before the inline script, yet
  // its handler is reported last. The type is compared with its case, so text/JavaScript is
  // unknown and not merely unnecessary.
  EXPECT_THAT(messages_of(issues),
              ElementsAre("Unknown script type: text/JavaScript",
                          "Consider adding preload hint for script: /a.js",
                          "Inline script exceeds recommended size: 5041 bytes",
                          "Deprecated API escape( found. Use encodeURIComponent() instead",
                          "Deprecated API unescape( found. Use decodeURIComponent() instead",
                          "Inline event handler onclick found on button element. Consider using "
                          "addEventListener"));
  // The record holds the src without the backslashes and quotes written around it.
  EXPECT_EQ(analyzer.scripts.front().url, "/a.js");
}

// The message ends with the value of defer, so it ends in a blank for the async script without
// defer and in "later" for defer="later". A script with neither attribute gets the text about
// blocking instead. Each script from another host has crossorigin, which keeps that warning out of
// the list.
TEST(JavaScriptAnalyzer, ThirdPartyHostsAndTiming) {
  JavaScriptAnalyzer analyzer;
  const auto issues = run(
      analyzer, R"(<body><link rel="preload" href="https://example.com/a.js">)"
                R"(<link rel="preload" href="https://cdn.other.net/b.js">)"
                R"(<link rel="preload" href="https://www.example.com/c.js">)"
                R"(<script src="https://example.com/a.js" async crossorigin></script>)"
                R"(<script src="https://cdn.other.net/b.js" defer="later" crossorigin></script>)"
                R"(<script src="https://cdn.other.net/b.js" crossorigin></script>)"
                R"(<script src="https://www.example.com/c.js" async></script></body>)");
  EXPECT_THAT(messages_of(issues),
              ElementsAre("Third-party script from example.com loaded with ",
                          "Third-party script from cdn.other.net loaded with later",
                          "Third-party script from cdn.other.net may block rendering"));
  // cdn.other.net serves two scripts but is listed once, and the page's own host is not in the
  // set.
  EXPECT_EQ(analyzer.third_party_domains, (std::set<std::string>{"example.com", "cdn.other.net"}));
}

TEST(JavaScriptAnalyzer, MissingCrossoriginComparesHostsAsText) {
  JavaScriptAnalyzer analyzer;
  // Set before the run. It silences the third-party warnings only; the crossorigin warning still
  // comes.
  analyzer.report_third_party_scripts = false;
  const auto issues =
      run(analyzer, R"(<body><link rel="preload" href="https://example.com/a.js">)"
                    R"(<script src="https://example.com/a.js" async></script></body>)");
  EXPECT_THAT(keys_of(issues), ElementsAre("js.missing_crossorigin"));
  // The host is collected even though its warning is switched off.
  EXPECT_EQ(analyzer.third_party_domains, std::set<std::string>{"example.com"});
}

TEST(JavaScriptAnalyzer, RecordListsExternalThenInlineScripts) {
  JavaScriptAnalyzer analyzer;
  // The external script stands between the two inline ones in the page, so its place in the record
  // shows that the order is by kind and not by position.
  run(analyzer, R"(<script>1</script><script src="/a.js" async integrity="sha384-x" )"
                R"(crossorigin="anonymous"></script><script>2</script>)");
  const JavaScriptAnalysis analysis = analyzer.analysis();
  // Stops here on a wrong count, since the lines below index into the vector.
  ASSERT_EQ(analysis.scripts.size(), 3u);
  EXPECT_EQ(analysis.scripts[0], (ScriptInfo{"/a.js", true, false, "sha384-x", "anonymous"}));
  // An inline script leaves a record with default values: it counts as a script but carries no URL
  // and no flags.
  EXPECT_EQ(analysis.scripts[1], ScriptInfo{});
  EXPECT_EQ(analysis.scripts[2], ScriptInfo{});
}

TEST(JavaScriptAnalyzer, PageWithoutScripts) {
  JavaScriptAnalyzer analyzer;
  EXPECT_THAT(run(analyzer, "<p>text</p>"), IsEmpty());
  // A page without scripts leaves the analysis equal to a default one, but the run still stores
  // the page's URL.
  EXPECT_EQ(analyzer.analysis(), JavaScriptAnalysis{});
  EXPECT_EQ(analyzer.page_url, kPageUrl);
}

}  // namespace
}  // namespace tarvelin
