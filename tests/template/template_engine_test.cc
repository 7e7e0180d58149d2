// The template engine's own rules: values, operators, filters, escaping, and the errors and
// limits that keep a broken or hostile template from doing harm.
#include "base/template/template_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tarvelin::base::tmpl {
namespace {

using nlohmann::json;

// Renders `source` as a template named `name`; the text, or "ERROR: " and the error.
std::string render(const std::string& source, const json& context = json::object(),
                   const std::string& name = "t.html", TemplateLimits limits = {}) {
  // A new engine for each call, so no template or limit carries over from one case to the next.
  TemplateEngine engine(limits);
  // add_template returns an optional error, so a value here means failure. Syntax errors come back
  // before any context value is read, and their text starts with "ERROR: syntax error:".
  if (auto error = engine.add_template(name, source)) return "ERROR: " + error->display();
  // Each top-level key of the JSON object becomes one template variable; a key that is absent
  // stays undefined, which the tests tell apart from a stored null.
  TemplateContext values;
  for (const auto& [key, value] : context.items()) values.set(key, value);
  auto text = engine.render(name, values);
  // A render failure reads "ERROR: could not render template t.html: ...", so the expected text in
  // a test also shows at which of the two stages the engine refused.
  if (!text) return "ERROR: " + text.error().display();
  return *text;
}

// One row of the tables below. The context must be valid JSON text for an object, since
// json::parse throws on anything else.
struct Case {
  const char* source;
  const char* context;  // JSON object
  const char* expected;
};

// Every table below runs through this one fixture, so each needs its own prefix (Truthiness,
// Conditions and so on) to keep the test names apart.
class RenderTableTest : public ::testing::TestWithParam<Case> {};

TEST_P(RenderTableTest, GivesTheExpectedText) {
  const Case& c = GetParam();
  // The source is added to the failure text because GoogleTest names the rows only by their index.
  EXPECT_EQ(render(c.source, json::parse(c.context)), c.expected) << c.source;
}

// Undefined, null, false, zero of either number type and empty strings, lists and objects are
// false. Containers are judged by size and not by content: [0] and {"a":null} hold only false
// values yet are true, and so is a string of one space.
INSTANTIATE_TEST_SUITE_P(
    Truthiness, RenderTableTest,
    ::testing::Values(Case{"{% if x %}T{% else %}F{% endif %}", "{}", "F"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":null})", "F"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":false})", "F"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":0})", "F"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":0.0})", "F"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":""})", "F"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":[]})", "F"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":{}})", "F"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":true})", "T"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":-1})", "T"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":0.5})", "T"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":" "})", "T"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":[0]})", "T"},
                      Case{"{% if x %}T{% else %}F{% endif %}", R"({"x":{"a":null}})", "T"}));

// `and` and `or` yield one of their operands, not a boolean: with a="" and b="B", `a and b` prints
// nothing and `a or b` prints B. A chain tests each neighbouring pair, so for x=3 `1 < x <= 3`
// means 1 < 3 and 3 <= 3. Equality between unlike types is false, not an error, while 80.0 equals
// 80. Two undefined values are equal, but undefined does not equal none. A null equals neither
// true nor false, so the last row falls through to else.
INSTANTIATE_TEST_SUITE_P(
    Conditions, RenderTableTest,
    ::testing::Values(
        Case{"{% if a %}1{% elif b %}2{% elif c %}3{% else %}4{% endif %}", R"({"b":1,"c":1})",
             "2"},
        Case{"{% if a %}1{% elif b %}2{% endif %}", "{}", ""},
        Case{"{{ x is defined }}|{{ y is defined }}|{{ y is not defined }}", R"({"x":null})",
             "True|False|True"},
        Case{"{{ x is none }}|{{ x is undefined }}", R"({"x":null})", "True|False"},
        Case{"{{ a and b }}|{{ a or b }}|{{ b or a }}", R"({"a":"", "b":"B"})", "|B|B"},
        Case{"{{ not a }}|{{ not b }}", R"({"a":"", "b":"B"})", "True|False"},
        Case{"{{ x == true }}|{{ x == false }}|{{ 1 == true }}", R"({"x":true})",
             "True|False|True"},
        Case{"{{ x == 80 }}|{{ x != 80 }}|{{ 'a' == 'a' }}|{{ x == 'a' }}", R"({"x":80.0})",
             "True|False|True|False"},
        Case{"{{ x > 2 }}|{{ x > 3 }}|{{ 1 < x <= 3 }}|{{ 'b' > 'a' }}", R"({"x":3})",
             "True|False|True|True"},
        Case{"{{ u == v }}|{{ u == none }}", "{}", "True|False"},
        Case{"{% if x.passes == true %}P{% elif x.passes == false %}F{% else %}-{% endif %}",
             R"({"x":{"passes":null}})", "-"}));

// Division gives a float even between integers (7 / 2 is 3.5), and a float keeps its ".0" when
// printed. An index past the end, such as l[5], gives an undefined value that prints as nothing.
// String slices count characters, not bytes: s[1:3] of "héllo" is "él". A list prints as Python
// would write it and is then escaped, so the string a'b appears in double quotes, and those quotes
// become &#34;.
INSTANTIATE_TEST_SUITE_P(
    Expressions, RenderTableTest,
    ::testing::Values(Case{"{{ a.b.c }}|{{ a['b']['c'] }}|{{ l.1 }}|{{ l[-1] }}|{{ l[5] }}",
                           R"({"a":{"b":{"c":7}},"l":[1,2,3]})", "7|7|2|3|"},
                      Case{"{{ l[:2] }}|{{ l[1:] }}|{{ l[::-1] }}|{{ l[-2:] }}|{{ s[1:3] }}",
                           R"({"l":[1,2,3],"s":"héllo"})", "[1, 2]|[2, 3]|[3, 2, 1]|[2, 3]|él"},
                      Case{"{% for x in l[:50] %}{{ x }}{% endfor %}", R"({"l":[1,2]})", "12"},
                      Case{"{{ (x / 4) * 100 }}|{{ x * 100 }}|{{ 2 * 3 }}|{{ 7 / 2 }}",
                           R"({"x":0.5})", "12.5|50.0|6|3.5"},
                      Case{"{{ 1 + 2 * 3 }}|{{ (1 + 2) * 3 }}|{{ -x }}|{{ 'a' ~ 1 ~ none }}",
                           R"({"x":2})", "7|9|-2|a1None"},
                      Case{"{{ x }}|{{ y }}|{{ z }}|{{ n }}|{{ b }}|{{ f }}",
                           R"({"x":80.0,"y":1e-05,"z":1e16,"n":null,"b":true,"f":0.1})",
                           "80.0|1e-05|1e+16|None|True|0.1"},
                      Case{"{{ l }}", R"({"l":["a'b",1.5,null,{"k":false}]})",
                           "[&#34;a&#39;b&#34;, 1.5, None, {&#39;k&#39;: False}]"}));

// An undefined value loops zero times, and the else branch runs when there was nothing to loop
// over. Looping over an object gives its keys; they come out as "ab" although the text has b
// first, because nlohmann::json keeps keys sorted. In the last row the inner list is read from the
// outer x before the inner x hides it, and the outer value is back after the inner endfor.
INSTANTIATE_TEST_SUITE_P(
    Loops, RenderTableTest,
    ::testing::Values(
        Case{
            "{% for x in l %}{{ loop.index }}{{ x }}{% if not loop.last %},{% endif %}{% endfor %}",
            R"({"l":["a","b"]})", "1a,2b"},
        Case{"{% for x in l %}{{ x }}{% else %}none{% endfor %}", R"({"l":[]})", "none"},
        Case{"{% for x in missing %}{{ x }}{% endfor %}", "{}", ""},
        Case{"{% for k in d %}{{ k }}{% endfor %}", R"({"d":{"b":1,"a":2}})", "ab"},
        Case{"{% for x in l %}{% for x in x %}{{ x }}{% endfor %}{{ x }}{% endfor %}",
             R"({"l":[[1,2]]})", "12[1, 2]"}));

// Ties round to even (0.125 to 0.12, 2.5 to 2.0), and 2.675 gives 2.67 because the nearest double
// lies just below it. truncate counts its ending in the length: truncate(10) keeps 7 characters,
// "hello w", then drops the broken word, giving "hello..."; with true the broken word stays. The
// row with two huge numbers has a length and a tolerance whose sum does not fit in 64 bits. Text
// joined to a safe string, or put into one by replace, is still escaped.
INSTANTIATE_TEST_SUITE_P(
    Filters, RenderTableTest,
    ::testing::Values(
        Case{"{{ x|default('d') }}|{{ n|default('d') }}|{{ e|default('d') }}|{{ e|default('d', "
             "true) }}",
             R"({"n":null,"e":""})", "d|d||d"},
        Case{"{{ s|length }}|{{ l|length }}|{{ d|length }}|{{ u|length }}",
             R"({"s":"héllo","l":[1,2],"d":{"a":1}})", "5|2|1|0"},
        Case{"{{ a|round(2) }}|{{ b|round(2) }}|{{ c|round }}|{{ d|round(1) }}|{{ i|round(2) }}",
             R"({"a":2.675,"b":0.125,"c":2.5,"d":87.46,"i":3})", "2.67|0.12|2.0|87.5|3"},
        Case{"{{ a|round(1, 'ceil') }}|{{ a|round(1, 'floor') }}", R"({"a":1.23})", "1.3|1.2"},
        Case{"{{ s|replace('-', ' ') }}|{{ s|replace('', '.') }}|{{ s|replace('-', '', 1) }}",
             R"({"s":"needs-improve-ment"})",
             "needs improve ment|.n.e.e.d.s.-.i.m.p.r.o.v.e.-.m.e.n.t.|needsimprove-ment"},
        Case{"{{ s|truncate(10) }}|{{ s|truncate(10, true) }}|{{ s|truncate(100) }}",
             R"({"s":"hello world this is long"})", "hello...|hello w...|hello world this is long"},
        Case{"{{ s|truncate(5, true, '..', 0) }}", R"({"s":"abcdefgh"})", "abc.."},
        Case{"{{ s|truncate(9223372036854775807, false, '', 9223372036854775807) }}",
             R"({"s":"abc"})", "abc"},
        Case{"{{ s }}|{{ s|safe }}|{{ (s|safe) ~ '<' }}|{{ (s|safe)|replace('b', '&') }}",
             R"({"s":"<b>"})", "&lt;b&gt;|<b>|<b>&lt;|<&amp;>"}));

// Both kinds of quote are escaped, so a value cannot end the attribute it stands in, whichever
// quote surrounds it. String literals inside output tags are escaped like variables, while the
// template's own text passes through unchanged, including its carriage return. A comment runs to
// its closing mark, even over an output tag.
INSTANTIATE_TEST_SUITE_P(
    Escaping, RenderTableTest,
    ::testing::Values(
        Case{
            R"(<a href="{{ u }}" title='{{ u }}'>{{ u }}</a>)", R"({"u":"x\" onclick='y'&<>"})",
            R"(<a href="x&#34; onclick=&#39;y&#39;&amp;&lt;&gt;" title='x&#34; onclick=&#39;y&#39;&amp;&lt;&gt;'>x&#34; onclick=&#39;y&#39;&amp;&lt;&gt;</a>)"},
        Case{"{{ t }}", R"({"t":"<script>alert(1)</script>"})",
             "&lt;script&gt;alert(1)&lt;/script&gt;"},
        Case{"{# a {{ comment }} #}{{ 'it\\'s' }}\r\nend", "{}", "it&#39;s\r\nend"}));

TEST(TemplateEngineTest, EscapesOnlyHtmlHtmAndXmlNames) {
  const json context = {{"t", "<b>"}};
  EXPECT_EQ(render("{{ t }}", context, "page.html"), "&lt;b&gt;");
  EXPECT_EQ(render("{{ t }}", context, "page.htm"), "&lt;b&gt;");
  EXPECT_EQ(render("{{ t }}", context, "feed.xml"), "&lt;b&gt;");
  EXPECT_EQ(render("{{ t }}", context, "notes.txt"), "<b>");
  // The ending is matched with its case, so an upper-case name gets no escaping.
  EXPECT_EQ(render("{{ t }}", context, "page.HTML"), "<b>");
}

TEST(TemplateEngineTest, DefaultReplacesNullAsWellAsAbsentValues) {
  // Jinja's default leaves null alone; here a stored null counts as missing.
  EXPECT_EQ(render("{{ n|default('N/A') }}", {{"n", nullptr}}), "N/A");
}

// A Sequence works out its items on request but must behave in a template like a JSON list. The
// first loop prints squares of 0, 1 and 2. Then l[-1] is item 999, with n = 998001, and l[998:]
// reversed starts with that same item, so the number appears twice in a row.
TEST(TemplateEngineTest, LazyListsSliceLoopAndMeasure) {
  struct Squares : Sequence {
    std::size_t size() const override { return 1000; }
    // The double braces build an object with the key n, which x.n needs; a single pair would build
    // a two-element array.
    json item(std::size_t i) const override { return {{"n", i * i}}; }
  };
  TemplateEngine engine;
  // False is success here, as add_template returns an error or nothing.
  ASSERT_FALSE(
      engine.add_template("t.html",
                          "{{ l|length }}:{% for x in l[:3] %}{{ x.n }},{% endfor %}{{ l[-1].n }}"
                          "{{ l[998:][::-1][0].n }}"));
  TemplateContext context;
  context.set_sequence("l", std::make_shared<Squares>());
  auto text = engine.render("t.html", context);
  // ASSERT stops the test on failure, so the text below is not read from a result that holds an
  // error.
  ASSERT_TRUE(text) << text.error().display();
  EXPECT_EQ(*text, "1000:0,1,4,998001998001");
}

TEST(TemplateEngineTest, SyntaxErrorsNameTheCauseAndLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\n{% if x %}",
       "syntax error: unexpected end of template, expected 'elif' or 'else' or "
       "'endif' (line 2)"},
      {"{% include 'x' %}", "syntax error: unknown or unsupported tag 'include' (line 1)"},
      {"{% endif %}", "syntax error: unexpected tag 'endif' (line 1)"},
      {"{{ x|upper }}", "syntax error: no filter named 'upper' (line 1)"},
      {"{{ x is odd }}", "syntax error: no test named 'odd' (line 1)"},
      {"{{ x", "syntax error: unterminated tag '{{' (line 1)"},
      {"{{ 'x }}", "syntax error: unterminated string (line 1)"},
      {"{# x", "syntax error: unterminated comment '{#' (line 1)"},
      {"{%- if x %}{% endif %}",
       "syntax error: whitespace control ('{%-') is not supported (line 1)"},
      {"{{ x -}}", "syntax error: whitespace control ('-}}') is not supported (line 1)"},
      {"{{ x() }}", "syntax error: calling functions or methods is not supported (line 1)"},
      {"{{ x % 2 }}", "syntax error: the operator '%' is not supported (line 1)"},
      {"{{ 'a' in x }}", "syntax error: the operator 'in' is not supported (line 1)"},
      {"{{ [1] }}", "syntax error: list and dictionary literals are not supported (line 1)"},
      {"{% for loop in x %}{% endfor %}",
       "syntax error: cannot assign to the special variable 'loop' (line 1)"},
      {"{{ x y }}", "syntax error: unexpected 'y', expected end of output tag (line 1)"},
      {"{{ @ }}", "syntax error: unexpected character '@' (line 1)"},
      {"{{ x|truncate(length=3) }}", "syntax error: keyword arguments are not supported (line 1)"},
  };
  // The empty default context does no harm here, because these sources fail before rendering
  // starts.
  for (const auto& [source, message] : cases) EXPECT_EQ(render(source), "ERROR: " + message);
}

// These sources parse correctly and fail only when evaluated. An undefined value may be printed,
// but reading an attribute of it or slicing it is an error. Integers have 64 bits: adding 1 to
// 9223372036854775807 is reported as overflow and must not wrap round to a negative number. Type
// names follow Python, so null appears as NoneType.
TEST(TemplateEngineTest, RenderErrorsNameTheTemplateCauseAndLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\n{{ missing.line }}", "'missing' is undefined (line 2)"},
      {"{{ missing[:3] }}", "'missing' is undefined (line 1)"},
      {"{{ n[:3] }}", "a value of type 'NoneType' cannot be sliced (line 1)"},
      {"{{ n|round }}", "a value of type 'NoneType' cannot be rounded (line 1)"},
      {"{{ n|length }}", "a value of type 'NoneType' has no length (line 1)"},
      {"{{ n > 1 }}", "'>' is not supported between values of type 'NoneType' and 'int' (line 1)"},
      {"{{ 1 / 0 }}", "division by zero (line 1)"},
      {"{{ 'ab' * 2 }}", "unsupported operand types for *: 'str' and 'int' (line 1)"},
      {"{% for x in n %}{% endfor %}", "a value of type 'NoneType' cannot be looped over (line 1)"},
      {"{{ 's'|truncate(2) }}", "the length of 'truncate' must be at least 3, not 2 (line 1)"},
      {"{{ 1|round(1, 2, 3) }}", "the filter 'round' takes 0 to 2 arguments, not 3 (line 1)"},
      {"{{ 9223372036854775807 + 1 }}", "integer overflow (line 1)"},
  };
  for (const auto& [source, cause] : cases) {
    // Only n is set, to null; leaving `missing` out lets one table cover both null and undefined
    // values.
    EXPECT_EQ(render(source, {{"n", nullptr}}),
              "ERROR: could not render template t.html: " + cause);
  }
}

TEST(TemplateEngineTest, HostileTemplatesHitALimitInsteadOfRunningAway) {
  // Limits this low are reached at once, so the test stays quick and its sources short.
  TemplateLimits small;
  small.max_source_bytes = 1000;
  small.max_output_bytes = 1000;
  small.max_loop_iterations = 100;
  // Eleven items make 121 inner passes when the list is looped over inside itself. Neither loop
  // passes 100 on its own, so the limit has to count across nested loops.
  const json context = {{"l", json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}};
  // One byte over the limit. The size is checked when the template is added, so this is a syntax
  // error, and it names no line.
  EXPECT_EQ(render(std::string(1001, 'x'), context, "t.html", small),
            "ERROR: syntax error: the template is larger than 1000 bytes");
  EXPECT_EQ(
      render("{% for a in l %}{% for b in l %}{% endfor %}{% endfor %}", context, "t.html", small),
      "ERROR: could not render template t.html: the template ran more than 100 loop "
      "iterations (line 1)");
  // The list prints as 35 characters, so the 29th print takes the output past 1000 bytes. The loop
  // limit is raised to 1000 here, well above what these loops need, so only the output limit can
  // be the cause.
  EXPECT_EQ(render("{% for a in l %}{% for b in l %}{{ l }}{% endfor %}{% endfor %}", context,
                   "t.html", {1000, 1000, 1000}),
            "ERROR: could not render template t.html: the output exceeds 1000 bytes (line 1)");
  // Replacing the empty text inserts 12 letters before, between and after the characters, so n
  // characters become n + 12(n + 1). The sizes run 1, 25, 337, and the third filter would make
  // 4393. The limit therefore applies to results inside an expression, before anything is output.
  EXPECT_EQ(render("{{ 'x'|replace('', 'yyyyyyyyyyyy')|replace('', 'yyyyyyyyyyyy')|replace('', "
                   "'yyyyyyyyyyyy') }}",
                   context, "t.html", small),
            "ERROR: could not render template t.html: a filter result would exceed 1000 bytes "
            "(line 1)");

  std::string deep_blocks;
  // The loop runs 65 times, one block more than allowed. None of them is closed, but the depth
  // error must come first.
  for (int i = 0; i <= 64; ++i) deep_blocks += "{% if x %}";
  EXPECT_EQ(render(deep_blocks), "ERROR: syntax error: blocks nest deeper than 64 levels (line 1)");
  // The parentheses are never closed; the depth limit is met long before the parser could notice
  // that.
  const std::string deep_parens = "{{ " + std::string(5000, '(') + "x" + " }}";
  EXPECT_EQ(render(deep_parens),
            "ERROR: syntax error: expression nests deeper than 128 levels (line 1)");
  // A long sum has no parentheses, yet it counts as nesting, since each further plus takes the
  // whole sum before it as its left operand.
  std::string long_chain = "{{ x";
  for (int i = 0; i < 5000; ++i) long_chain += " + x";
  EXPECT_EQ(render(long_chain + " }}"),
            "ERROR: syntax error: expression nests deeper than 128 levels (line 1)");
  // Each prefix `not` adds one level as well.
  std::string not_chain = "{{ ";
  for (int i = 0; i < 5000; ++i) not_chain += "not ";
  EXPECT_EQ(render(not_chain + "x }}"),
            "ERROR: syntax error: expression nests deeper than 128 levels (line 1)");
}

TEST(TemplateEngineTest, TokenSoupNeverCrashes) {
  // Random sequences of the language's pieces: each must give a text or an error, never a
  // crash, a hang or (under the sanitizers) a memory error.
  static const char* const kPieces[] = {
      "{{",     "}}",        "{%",      "%}",       "{#",       "#}",    " if ",    " elif ",
      " else ", " endif ",   " for ",   " in ",     " endfor ", " and ", " or ",    " not ",
      " is ",   " defined ", " none ",  "x",        "l",        "d",     "s",       "loop",
      ".",      "0",         "-1",      "2.5",      "'t'",      "\"q\"", "|",       "round",
      "length", "default",   "replace", "truncate", "safe",     "(",     ")",       "[",
      "]",      ":",         ",",       "+",        "-",        "*",     "/",       "~",
      "==",     ">",         "<=",      "!=",       "\n",       "text",  "\xc3\xa9"};
  // The names among the pieces (x, l, d, s) get a number, a list, an object and a string, so
  // random sources that parse can reach real values of each kind.
  const json context = json::parse(
      R"({"x": 3, "l": [1, "a", null, [2], {"k": 1}], "d": {"k": [1, 2]}, "s": "héllo"})");
  // The fixed seed makes a failure repeatable with the same standard library. The distributions
  // may map the same numbers differently in another library, so the sources can differ between
  // platforms.
  std::mt19937 random(2024);
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  TemplateLimits small;
  small.max_output_bytes = 1 << 16;
  small.max_loop_iterations = 10000;
  for (int i = 0; i < 3000; ++i) {
    std::string source;
    // The length is drawn once per source, the piece anew on each pass.
    for (int n = length(random); n > 0; --n) source += kPieces[piece(random)];
    const std::string result = render(source, context, "t.html", small);
    // Output is limited to 65536 bytes; the bound is twice that, which leaves room for the text of
    // an error message.
    EXPECT_LE(result.size(), std::size_t{1} << 17);
  }
}

TEST(TemplateEngineTest, RefusesSourceThatIsNotUtf8) {
  // The byte 0xFF cannot occur in UTF-8.
  EXPECT_EQ(render("a\xff"), "ERROR: syntax error: the template is not valid UTF-8");
}

TEST(TemplateEngineTest, DeepValuesAreRefusedWhenPrinted) {
  json deep = json::array();
  // Each pass wraps the value in one more array, 200 in all, well past the limit of 128.
  // json::array is spelled out because plain braces around a single json value may copy it instead
  // of wrapping it.
  for (int i = 0; i < 200; ++i) deep = json::array({deep});
  // The template itself is shallow, so the depth can only be found while the value is being
  // printed, and the error is a render error.
  EXPECT_EQ(render("{{ d }}", {{"d", deep}}),
            "ERROR: could not render template t.html: a value nests deeper than 128 levels "
            "(line 1)");
}

}  // namespace
}  // namespace tarvelin::base::tmpl
