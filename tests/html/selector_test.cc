/*
 * Checks the CSS selector parser and matcher against one fixed HTML page. Each matching case is
 * parsed by must_parse(), run over the shared page and reduced by ids() to a list of ids, so a
 * comparison covers which elements were found, how often and in which order. Separate tests look
 * at SVG elements, at queries that start from an element instead of the document, and at built-in
 * selectors. The refusal cases compare the parser's complete message, offset included, so a change
 * of wording there has to be made here as well.
 */
#include "base/html/selector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/html/document.h"

namespace tarvelin::base::html {
namespace {

// Every element that a case should find carries an id; results are compared as id lists.
constexpr std::string_view kSelectorPage = R"html(<!DOCTYPE html>
<html lang="EN">
<head>
  <meta id="m1" charset="UTF-8">
  <meta id="m2" http-equiv="Content-Type" content="text/html">
  <meta id="m3" name="Description" content="d">
  <meta id="m4" property="og:title" content="t">
  <meta id="m5" name="twitter:card" content="c">
  <link id="l1" rel="STYLESHEET" href="/a.css">
  <link id="l2" rel="preload" as="font" href="/f.woff2">
  <link id="l3" rel="stylesheet" media="print" href="http://x/b.css">
  <script id="s1" src="/app.js" async></script>
  <script id="s2" type="application/LD+json">{}</script>
  <script id="s3">var a = 1;</script>
</head>
<body>
  <div id="d1" class="hero  main">
    <p id="p1" class="Intro">Hello <b id="b1">world</b></p>
    <img id="i1" src="/a.png" loading="lazy" alt="">
    <img id="i2" src="http://x/b.png" loading="LAZY">
    <section id="sec1"><div id="d2"><p id="p2">x</p></div></section>
  </div>
  <form id="f1" method="POST">
    <input id="in1" type="HIDDEN" name="csrf_token"><input id="in2" type="text"><input id="in3">
  </form>
  <a id="a1" href="/x" onclick="go()">x</a>
  <a id="a2">no href</a>
  <svg id="svg1" viewBox="0 0 1 1"><foreignObject id="fo1"></foreignObject><a id="sa" xlink:href="#q"></a></svg>
  <astro-island id="ai"></astro-island>
  <div id="root" data-reactroot=""></div>
</body></html>)html";

// An element without an id is listed under its tag name, which is how the cases can expect html.
// Order and repeats of the input are kept, so a case notices an element that is returned twice or
// out of place.
std::vector<std::string> ids(const std::vector<Element>& elements) {
  std::vector<std::string> out;
  for (const Element& e : elements) out.emplace_back(e.attr("id").value_or(e.name()));
  return out;
}

// Turns a refused selector into an exception that carries the parser's message. GoogleTest by
// default reports it as a failure of the running test, so a mistyped selector in a case shows its
// reason instead of looking like an empty result.
Selector must_parse(std::string_view text) {
  std::string error;
  std::optional<Selector> selector = Selector::parse(text, &error);
  if (!selector) throw std::runtime_error(error);
  return *selector;
}

// The name becomes the last part of the test's name, so it must be unique within its instantiation
// and hold only letters, digits and underscores.
struct MatchCase {
  const char* name;
  std::string selector;
  // Ids in document order, whatever order the selector lists its alternatives in; an empty list
  // means that nothing may match.
  std::vector<std::string> expected;
};

class SelectorMatching : public ::testing::TestWithParam<MatchCase> {
 protected:
  // Parses the page once for a whole instantiation. Features and ValueCase count as separate
  // suites for GoogleTest, so the page is built, used and deleted for each of them in turn. The
  // cases of a suite share it and must only read it.
  static void SetUpTestSuite() { page_ = new Document(Document::parse(kSelectorPage)); }
  static void TearDownTestSuite() {
    delete page_;
    page_ = nullptr;
  }
  static Document* page_;
};
Document* SelectorMatching::page_ = nullptr;

TEST_P(SelectorMatching, FindsElementsInDocumentOrder) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(ids(page_->select(must_parse(c.selector))), c.expected) << c.selector;
}

// Some cases need the page at hand. The input:not() list drops in1, whose type HIDDEN matches
// 'hidden' regardless of case, and in3 by its id, which leaves in2. In the escaped value, \31 is
// the hexadecimal code of the digit 1, so the value reads p1. The link sa has xlink:href but no
// plain href, hence it is absent for [href='#q'] and present for a:not([href]). The list with
// #root yields root once although all three alternatives match it.
INSTANTIATE_TEST_SUITE_P(
    Features, SelectorMatching,
    ::testing::Values(
        MatchCase{"type", "p", {"p1", "p2"}},
        MatchCase{"type_ignores_case_on_html", "P", {"p1", "p2"}},
        MatchCase{"custom_element", "astro-island", {"ai"}},
        MatchCase{"universal_child", "body > *", {"d1", "f1", "a1", "a2", "svg1", "ai", "root"}},
        MatchCase{"class", ".hero", {"d1"}},
        MatchCase{"two_classes_any_whitespace", ".main.hero", {"d1"}},
        MatchCase{"class_is_case_sensitive", ".intro", {}},
        MatchCase{"class_exact_case", ".Intro", {"p1"}}, MatchCase{"id", "#p1", {"p1"}},
        MatchCase{"id_is_case_sensitive", "#P1", {}},
        MatchCase{"id_with_underscores", "#__next, #root", {"root"}},
        MatchCase{"attribute_present", "[onclick]", {"a1"}},
        MatchCase{"attribute_name_ignores_case", "[ONCLICK]", {"a1"}},
        MatchCase{"attribute_present_empty_value", "[data-reactroot]", {"root"}},
        MatchCase{"attribute_equals_empty", "[data-reactroot=\"\"]", {"root"}},
        MatchCase{"type_and_attribute", "a[href]", {"a1"}},
        MatchCase{"double_quoted_value", "input[name=\"csrf_token\"]", {"in1"}},
        MatchCase{"single_quoted_value", "input[name='csrf_token']", {"in1"}},
        MatchCase{"unquoted_value", "input[name=csrf_token]", {"in1"}},
        MatchCase{"escaped_unquoted_value", "[id=p\\31]", {"p1"}},
        MatchCase{"prefix", "meta[property^=\"og:\"]", {"m4"}},
        MatchCase{"prefix_with_colon", "meta[name^='twitter:']", {"m5"}},
        MatchCase{"prefix_url", "[src^='http:']", {"i2"}},
        MatchCase{"substring", "[class*='hero']", {"d1"}},
        MatchCase{"substring_is_case_sensitive_for_class", "[class*='HERO']", {}},
        MatchCase{"empty_prefix_matches_nothing", "[id^='']", {}},
        MatchCase{"empty_substring_matches_nothing", "[id*=\"\"]", {}},
        MatchCase{"list_in_document_order", "  b ,  p  ", {"p1", "b1", "p2"}},
        MatchCase{"list_yields_each_element_once", "#root, [data-reactroot], div#root", {"root"}},
        MatchCase{"list_without_matches", "h1, h2, h3", {}},
        MatchCase{"charset_list", "meta[charset], meta[http-equiv=\"Content-Type\"]", {"m1", "m2"}},
        MatchCase{"not_attribute", "script:not([src])", {"s2", "s3"}},
        MatchCase{"two_nots", "script:not([async]):not([defer])", {"s2", "s3"}},
        MatchCase{"not_list", "input:not([type='hidden'], #in3)", {"in2"}},
        MatchCase{"not_case_insensitive_type",
                  "input:not([type='hidden']):not([type='submit']):not([type='button'])",
                  {"in2", "in3"}},
        MatchCase{"child_then_not", "head > link[rel='stylesheet']:not([media='print'])", {"l1"}},
        MatchCase{"descendant", "div p", {"p1", "p2"}}, MatchCase{"child", "div > p", {"p1", "p2"}},
        MatchCase{"child_fails", "section > p", {}},
        MatchCase{"descendant_chain", "div section p", {"p2"}},
        MatchCase{"child_chain", "body > div > p", {"p1"}},
        // p2's nearest div (d2) sits in a section; the match goes on with d1, a child of body.
        MatchCase{"child_after_descendant_retries_higher", "body > div p", {"p1", "p2"}},
        MatchCase{"descendant_across_child", "html div > p > b", {"b1"}},
        MatchCase{"combinator_without_spaces", "div>p>b", {"b1"}},
        MatchCase{"descendant_and_child_combined", ".hero img, .banner img", {"i1", "i2"}},
        MatchCase{"svg_type_keeps_case", "foreignObject", {"fo1"}},
        MatchCase{"svg_type_is_case_sensitive", "foreignobject", {}},
        MatchCase{"svg_attribute_keeps_case", "[viewBox]", {"svg1"}},
        MatchCase{"svg_attribute_is_case_sensitive", "[viewbox]", {}},
        MatchCase{"prefixed_attribute_is_not_plain", "[href='#q']", {}},
        MatchCase{"type_matches_svg_a_too", "a:not([href])", {"a2", "sa"}},
        MatchCase{"html_lang", "html[lang]", {"html"}}),
    [](const auto& info) { return std::string(info.param.name); });

// HTML compares the values of a fixed list of attributes ASCII-case-insensitively on HTML
// elements; every other value compares exactly.
INSTANTIATE_TEST_SUITE_P(
    ValueCase, SelectorMatching,
    ::testing::Values(
        MatchCase{"loading_is_exact", "img[loading='lazy']", {"i1"}},
        MatchCase{"loading_upper_is_exact", "img[loading='LAZY']", {"i2"}},
        MatchCase{"not_loading_is_exact", "img:not([loading='lazy'])", {"i2"}},
        MatchCase{"rel_ignores_case", "link[rel=stylesheet]", {"l1", "l3"}},
        MatchCase{"rel_upper_ignores_case", "link[rel='STYLESHEET']", {"l1", "l3"}},
        MatchCase{"type_ignores_case", "script[type=\"application/ld+json\"]", {"s2"}},
        MatchCase{"http_equiv_ignores_case", "meta[http-equiv=\"content-type\"]", {"m2"}},
        MatchCase{"charset_ignores_case", "meta[charset='utf-8']", {"m1"}},
        MatchCase{"lang_ignores_case", "[lang='en']", {"html"}},
        MatchCase{"method_ignores_case", "form[method=post]", {"f1"}},
        MatchCase{"media_ignores_case_in_prefix", "[media^='PR']", {"l3"}},
        MatchCase{"rel_ignores_case_in_substring", "[rel*='SHEET']", {"l1", "l3"}},
        MatchCase{"name_is_exact", "meta[name=\"description\"]", {}},
        MatchCase{"name_exact_case", "meta[name=\"Description\"]", {"m3"}},
        MatchCase{"href_is_exact", "[href='/A.css']", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The type attribute is one of those compared without regard to case, but on HTML elements alone.
// Both links sit inside svg, so IMAGE and image differ and only the second is found; on HTML
// elements the same selector would return both.
TEST(SelectorValueCase, ForeignElementsCompareListedAttributesExactly) {
  Document doc = Document::parse(
      R"(<svg><a id="upper" type="IMAGE"></a><a id="lower" type="image"></a></svg>)");
  EXPECT_EQ(ids(doc.select(must_parse("[type='image']"))), std::vector<std::string>{"lower"});
}

TEST(ScopedQueries, MatchOnlyDescendants) {
  Document doc = Document::parse(kSelectorPage);
  const Element d1 = *doc.select_first(must_parse("#d1"));
  EXPECT_EQ(ids(d1.select(must_parse("p"))), (std::vector<std::string>{"p1", "p2"}));
  // The element itself is not among the results, even when it matches.
  EXPECT_EQ(ids(d1.select(must_parse("div"))), std::vector<std::string>{"d2"});
  // Combinators still see the ancestors outside the scope.
  EXPECT_EQ(ids(d1.select(must_parse("body p"))), (std::vector<std::string>{"p1", "p2"}));
  // The section holds only d2 and p2. The selector #d1 p has to find its left part outside the
  // scope and its result inside it, while b1 lies in p1, beside the section, and must not appear.
  const Element section = *doc.select_first(must_parse("section"));
  EXPECT_EQ(ids(section.select(must_parse("#d1 p"))), std::vector<std::string>{"p2"});
  EXPECT_EQ(ids(section.select(must_parse("b"))), std::vector<std::string>{});

  const Element form = *doc.select_first(must_parse("form"));
  EXPECT_EQ(form.select_first(must_parse("input[name='csrf_token']"))->attr("id"), "in1");
  // A search without a result gives an empty optional: both images lie under d1, outside the form.
  EXPECT_FALSE(form.select_first(must_parse("img")).has_value());
  // matches() tests the form itself against the whole selector, with its ancestors as they stand
  // in the document: f1 is a child of body and has a method, but no div encloses it.
  EXPECT_TRUE(form.matches(must_parse("body > form[method]")));
  EXPECT_FALSE(form.matches(must_parse("div form")));
}

// The same bad text is handled in two ways: builtin() throws std::logic_error, while parse()
// returns an empty optional and leaves the decision to its caller. The error argument of parse()
// may be left out.
TEST(SelectorParse, BuiltinsKeepTheirTextAndRefuseBadText) {
  static const Selector& a = Selector::builtin("a[href]");
  EXPECT_EQ(a.text(), "a[href]");
  EXPECT_THROW(Selector::builtin("a["), std::logic_error);
  EXPECT_FALSE(Selector::parse("a[").has_value());
}

// The message is the complete text: the selector in quotes, the reason and the offset. Offsets
// count bytes from 0. Where something is still expected when the text ends, the offset is the
// length of the text, as with [a=b and offset 4.
struct ErrorCase {
  const char* name;
  std::string selector;
  std::string message;
};

class SelectorErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SelectorErrors, GiveTheirReason) {
  const ErrorCase& c = GetParam();
  std::string error;
  EXPECT_FALSE(Selector::parse(c.selector, &error).has_value());
  EXPECT_EQ(error, c.message);
}

// The offset is not always where the mistake began. In label[for='don't'] the quote at 14 already
// ends the string don, so the t at 15 stands where ']' is expected. An unterminated string is
// reported at its opening quote, and a nested :not() at its parenthesis, offset 10 in
// a:not(:not(b)). For invalid UTF-8 the offset counts the text as shown: the byte FF becomes three
// bytes, which puts the brace at 1 + 3 = 4 instead of 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectorErrors,
    ::testing::Values(
        ErrorCase{"empty", "", "Invalid selector '': the selector is empty at offset 0"},
        ErrorCase{"blank", "  ", "Invalid selector '  ': the selector is empty at offset 2"},
        ErrorCase{"open_bracket", "[",
                  "Invalid selector '[': expected an attribute name at offset 1"},
        ErrorCase{"missing_bracket", "[a=b", "Invalid selector '[a=b': expected ']' at offset 4"},
        ErrorCase{"unterminated_string", "[a='b]",
                  "Invalid selector '[a='b]': unterminated string at offset 3"},
        ErrorCase{"quote_inside_value", "label[for='don't']",
                  "Invalid selector 'label[for='don't']': expected ']' at offset 15"},
        ErrorCase{"unquoted_value_not_identifier", "a[href=/x]",
                  "Invalid selector 'a[href=/x]': expected an attribute value at offset 7"},
        ErrorCase{"dangling_combinator", "a >",
                  "Invalid selector 'a >': expected a selector after a combinator at offset 3"},
        ErrorCase{"trailing_comma", "a,",
                  "Invalid selector 'a,': expected a selector after ',' at offset 2"},
        ErrorCase{"empty_list_entry", "a,,b",
                  "Invalid selector 'a,,b': unexpected ',' at offset 2"},
        ErrorCase{"stray_character", "div }",
                  "Invalid selector 'div }': unexpected '}' at offset 4"},
        ErrorCase{"id_not_identifier", "#1a",
                  "Invalid selector '#1a': expected an identifier after '#' at offset 1"},
        ErrorCase{"class_missing", "p.",
                  "Invalid selector 'p.': expected an identifier after '.' at offset 2"},
        ErrorCase{
            "pseudo_class", "a:hover",
            "Invalid selector 'a:hover': the pseudo-class ':hover' is not supported at offset 1"},
        ErrorCase{"functional_pseudo_class", "li:nth-child(2)",
                  "Invalid selector 'li:nth-child(2)': the pseudo-class ':nth-child()' is not "
                  "supported at offset 2"},
        ErrorCase{"pseudo_element", "p::before",
                  "Invalid selector 'p::before': pseudo-elements are not supported at offset 2"},
        ErrorCase{"nested_not", "a:not(:not(b))",
                  "Invalid selector 'a:not(:not(b))': ':not()' inside ':not()' is not supported at "
                  "offset 10"},
        ErrorCase{"empty_not", "a:not()", "Invalid selector 'a:not()': unexpected ')' at offset 6"},
        ErrorCase{"unclosed_not", "a:not(b",
                  "Invalid selector 'a:not(b': expected ')' at offset 7"},
        ErrorCase{"sibling_combinator", "h1 + p",
                  "Invalid selector 'h1 + p': the combinator '+' is not supported at offset 3"},
        ErrorCase{
            "suffix_operator", "[a$=b]",
            "Invalid selector '[a$=b]': the attribute operator '$=' is not supported at offset 2"},
        ErrorCase{
            "word_operator", "[a~=b]",
            "Invalid selector '[a~=b]': the attribute operator '~=' is not supported at offset 2"},
        ErrorCase{"case_flag", "[a=b i]",
                  "Invalid selector '[a=b i]': attribute case flags are not supported at offset 5"},
        ErrorCase{"namespace", "svg|a",
                  "Invalid selector 'svg|a': namespaces are not supported at offset 3"},
        ErrorCase{"invalid_utf8_shown_replaced", "p\xFF}",
                  "Invalid selector 'p\xEF\xBF\xBD}': unexpected '}' at offset 4"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::base::html
