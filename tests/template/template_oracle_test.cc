// The engine against Jinja2: every construct of the language, rendered by both with the same
// context, gives the same text, and what Jinja refuses the engine refuses too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/template/template_engine.h"
#include "support/jinja_oracle.h"

namespace tarvelin::base::tmpl {
namespace {

using nlohmann::json;

// Parsed once and shared by both tests. Many values sit on an edge: `tiny` and `huge` need an
// exponent when printed, `whole` must keep its ".0", `half` has no exact binary form, `title`
// holds each of the characters that HTML escaping changes, and `long` is exactly 70 characters,
// the length that one truncate call below asks for.
const json& sample_context() {
  static const json context = json::parse(R"({
    "title": "Tom & Jerry's <b>\"show\"</b>",
    "url": "https://example.com/a?b=1&c=2",
    "empty": "", "zero": 0, "nothing": null, "yes": true, "no": false,
    "score": 87.456, "whole": 80.0, "tiny": 0.00001, "huge": 1e16, "count": 120, "neg": -3,
    "half": 2.675, "ratio": 0.123456,
    "words": ["alpha", "beta", "gamma", "delta", "epsilon"],
    "nested": {"a": {"b": [1, 2, {"c": "deep"}]}, "passes": null, "rating": "needs-improvement"},
    "items": [{"keyword": "seo", "score": 4.71782}, {"keyword": "audit <tool>", "score": 0.5}],
    "long": "The quick brown fox jumps over the lazy dog and keeps running far away",
    "unicode": "héllo wörld ✓",
    "mixed": [1, "two", 3.5, null, true, {"k": [false]}]
  })");
  return context;
}

// The expected text comes from Jinja itself and is not written here, so a new construct is covered
// by adding one source to the list. A source belongs here only if both sides can render it; those
// that must fail go in the test below.
TEST(TemplateOracleTest, EveryConstructRendersAsInJinja) {
  // Each string is a template of its own, and the bars only separate the results, so a mismatch
  // can be traced to one expression.
  const std::vector<std::string> sources = {
      // Substitution and Python's text of every type.
      "{{ title }}|{{ url }}|{{ empty }}|{{ zero }}|{{ nothing }}|{{ none }}|{{ yes }}|{{ no }}",
      "{{ score }}|{{ whole }}|{{ tiny }}|{{ huge }}|{{ count }}|{{ neg }}|{{ mixed }}",
      "{{ nested }}|{{ items }}|{{ unicode }}|{{ missing }}",
      // Attributes, items, slices.
      "{{ nested.a.b.2.c }}|{{ nested['a']['b'][-1]['c'] }}|{{ words.0 }}|{{ words[9] }}",
      "{{ words[:2] }}|{{ words[1:3] }}|{{ words[::2] }}|{{ words[::-1] }}|{{ words[-2:] }}",
      "{{ words[10:] }}|{{ long[:9] }}|{{ unicode[1:5] }}|{{ unicode[-1] }}|{{ nested.x }}",
      "{% for w in words[:3] %}{{ w }};{% endfor %}{% for w in words[:0] %}x{% endfor %}",
      // Arithmetic and parentheses.
      "{{ ratio * 100 }}|{{ (ratio * 100)|round(2) }}|{{ count * 2 }}|{{ count / 7 }}",
      "{{ 1 + 2 * 3 }}|{{ (1 + 2) * 3 }}|{{ count - 0.5 }}|{{ -neg }}|{{ -score|round }}",
      "{{ 'a' ~ count ~ nothing ~ yes }}|{{ 'x' + 'y' }}|{{ words[:1] + words[-1:] }}",
      // Conditions.
      "{% if yes %}a{% endif %}{% if no %}b{% elif zero %}c{% elif empty %}d{% else %}e{% endif %}",
      "{% if missing %}1{% elif nothing %}2{% elif words %}3{% endif %}",
      "{{ yes and title }}|{{ no or 'fallback' }}|{{ empty or nothing }}|{{ not empty }}",
      "{{ yes == true }}|{{ no == false }}|{{ nothing == none }}|{{ count == 120.0 }}",
      "{{ count > 100 }}|{{ score > count }}|{{ 1 < 2 < 3 }}|{{ 'b' >= 'a' }}|{{ words > words[:2] "
      "}}",
      "{{ count != 120 }}|{{ title == url }}|{{ missing == missing }}|{{ missing == none }}",
      "{{ title is defined }}|{{ missing is defined }}|{{ missing is not defined }}",
      "{{ nothing is none }}|{{ nothing is defined }}|{{ nested.passes is none }}",
      "{% if nested.passes == true %}P{% elif nested.passes == false %}F{% else %}-{% endif %}",
      "{% if title is defined and title %}{{ title }}{% else %}N/A{% endif %}",
      // Loops.
      "{% for w in words %}{{ loop.index }}/{{ loop.length }}:{{ w }}{% if not loop.last %}, "
      "{% endif %}{% endfor %}",
      "{% for i in items %}{{ i.keyword }}={{ i.score|round(4) }}{% endfor %}",
      "{% for w in missing %}x{% else %}empty{% endfor %}|{% for c in 'ab' %}{{ c }}{% endfor %}",
      "{% for k in nested %}{{ k }},{% endfor %}|{% for w in words %}{% for c in w[:2] %}{{ c }}"
      "{% endfor %}{% endfor %}",
      "{% for w in words %}{{ loop.first }}{{ loop.index0 }}{{ loop.revindex }}{{ loop.revindex0 }}"
      "{% endfor %}",
      // Filters.
      "{{ missing|default('d') }}|{{ empty|default('d') }}|{{ empty|default('d', true) }}",
      "{{ words|length }}|{{ unicode|length }}|{{ nested|length }}|{{ missing|length }}",
      "{{ score|round(1) }}|{{ score|round }}|{{ half|round(2) }}|{{ count|round(2) }}|"
      "{{ whole|round(1) }}|{{ score|round(1, 'floor') }}|{{ score|round(1, 'ceil') }}",
      "{{ nested.rating|replace('-', ' ') }}|{{ title|replace('&', 'and') }}|"
      "{{ long|replace('o', '0', 2) }}|{{ 'abc'|replace('', '-') }}",
      "{{ long|truncate(20) }}|{{ long|truncate(20, true) }}|{{ long|truncate(200) }}|"
      "{{ long|truncate(10, false, '…') }}|{{ long|truncate(70) }}|{{ missing|truncate(5) }}",
      "{{ title|safe }}|{{ (title|safe) ~ '<' }}|{{ '<i>'|safe + title }}|{{ nothing|safe }}",
      "{{ (title|safe)|replace('b', '<u>') }}|{{ title|replace('b', '<u>'|safe) }}",
      "{{ (title|safe)|truncate(12) }}|{{ (title|safe)|length }}",
      // Attributes and literals.
      "<a href=\"{{ url }}\" title='{{ title }}'>{{ 'it\\'s' }} {{ \"\\u00e9\\n\" }}</a>",
      "{# a comment {{ title }} #}{{ 1.5e3 }}|{{ 2E-2 }}|{{ 'a' 'b' }}",
  };
  // All cases are collected first and rendered by Jinja in a single call; answers are then matched
  // to cases by position.
  std::vector<testing::OracleCase> cases;
  for (const std::string& source : sources) cases.push_back({"t.html", source, sample_context()});
  // A name ending in .txt turns escaping off, so the same title must now come out with its raw
  // markup.
  cases.push_back({"t.txt", "{{ title }}|{{ title|safe }}|{{ '<'|safe ~ '<' }}", sample_context()});
  // Carriage returns, a line break just before a block tag and a final line break, where two
  // engines could easily differ in what they keep.
  cases.push_back(
      {"crlf.html", "line one\r\n{% if yes %}{{ count }}\r\n{% endif %}end\r\n", sample_context()});

  const auto answers = testing::render_with_jinja(cases);
  // The loop indexes both lists together, so it must not start when their sizes differ.
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Nearly all cases share the name t.html, so each one gets an engine of its own.
    TemplateEngine engine;
    const auto syntax = engine.add_template(cases[i].name, cases[i].source);
    // A value is an error, so false means that the source parsed; the message is read only when
    // the check fails.
    ASSERT_FALSE(syntax) << cases[i].source << ": " << syntax->display();
    TemplateContext context;
    for (const auto& [key, value] : cases[i].context.items()) context.set(key, value);
    const auto ours = engine.render(cases[i].name, context);
    // If Jinja itself fails, the source is wrong for this list and there is no text to compare, so
    // the test stops here.
    ASSERT_TRUE(answers[i].ok) << cases[i].source << ": Jinja failed: " << answers[i].error;
    ASSERT_TRUE(ours) << cases[i].source << ": " << ours.error().display();
    EXPECT_EQ(*ours, answers[i].text) << cases[i].source;
  }
}

// Only the refusal is compared, not the wording, which the engine's own tests check. The pairs
// with the first test matter: `missing == none` renders there while `missing > 1` must fail here,
// because values of unlike types can be tested for equality but not put in order.
TEST(TemplateOracleTest, WhatJinjaRefusesToRenderFailsHereToo) {
  // Each source is valid syntax and fails on its values: a slice step of zero, a length shorter
  // than the "..." it must hold, a minus sign before a string, or a null where a list or number is
  // needed.
  const std::vector<std::string> sources = {
      "{{ missing.attr }}", "{{ nested.x.y }}",        "{{ missing[:2] }}",
      "{{ nothing[:2] }}",  "{{ nothing|round }}",     "{{ nothing|length }}",
      "{{ count|length }}", "{{ nothing > 1 }}",       "{{ missing > 1 }}",
      "{{ 1 / 0 }}",        "{{ title|truncate(2) }}", "{% for x in nothing %}{% endfor %}",
      "{{ words[::0] }}",   "{{ 'a' > 1 }}",           "{{ -title }}",
      "{{ title - 1 }}",
  };
  std::vector<testing::OracleCase> cases;
  for (const std::string& source : sources) cases.push_back({"t.html", source, sample_context()});
  const auto answers = testing::render_with_jinja(cases);
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Jinja is checked first: a text here shows that the source does not belong in this list,
    // whatever the engine does with it.
    EXPECT_FALSE(answers[i].ok) << cases[i].source << " rendered in Jinja: " << answers[i].text;
    TemplateEngine engine;
    // The template must be accepted, or the last check would not show that rendering is what
    // fails.
    ASSERT_FALSE(engine.add_template(cases[i].name, cases[i].source)) << cases[i].source;
    TemplateContext context;
    for (const auto& [key, value] : cases[i].context.items()) context.set(key, value);
    EXPECT_FALSE(engine.render(cases[i].name, context)) << cases[i].source;
  }
}

}  // namespace
}  // namespace tarvelin::base::tmpl
