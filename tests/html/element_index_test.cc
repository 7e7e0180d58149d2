// The element index answers selector queries from its lists of elements by tag; these tests hold
// every answer to the document's own walk of the tree, element for element and in order. The
// selectors are parsed rather than built in: built-in ones live as long as the process.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/html/element_index.h"
#include "base/html/selector.h"

namespace tarvelin::base::html {
namespace {

// Built-in tags in many places, upper-case markup, custom elements (no built-in tag id), SVG
// and MathML elements whose names are also HTML tag names, a template, a table the parser
// rebuilds, and attributes for the untyped alternatives.
constexpr const char* kPage = R"html(<!DOCTYPE html>
<HTML lang="en"><HEAD><TITLE>T</TITLE><meta charset="utf-8">
<link rel="stylesheet" href="/a.css"><link rel="preload" href="/f.woff2" as="font">
<script src="/a.js"></script><script>var x = 1;</script><style>p{}</style></HEAD>
<body class="page" dir="rtl"><header><nav><a href="/x">x</a><A HREF="/y" onclick="go()">y</A>
</nav></header><main id="app"><h1>One</h1><section><h2 data-src="s">Two</h2>
<p style="font-size: 9px">p1 <a>no href</a></p><my-widget data-dynamic="1">
<a href="/in-widget">w</a><my-widget><h3>in</h3></my-widget></my-widget>
<astro-island><p>island</p></astro-island>
<table><tr><td><img src="/i.png" alt="i"></td><td><img srcset="/j.png 2x"></td></tr></table>
<ul><li>a<ol><li>b</li></ol></li></ul>
<svg><a href="/svg-link"><title>svg title</title></a><foreignObject><p>fo</p></foreignObject></svg>
<math><mi>x</mi></math>
<template><p>in template</p><a href="/t">t</a></template>
<form><input name="csrf_token"><input type="text" id="q"><label for="q">Q</label>
<button role="button">b</button><select><option>o</option></select><textarea></textarea></form>
<script type="application/ld+json">{"@type":"Thing"}</script>
<video src="/v.mp4"></video><iframe src="/f.html"></iframe><time datetime="2020">t</time>
</section></main><footer><address>Me</address><p class="author byline">By me</p></footer>
</body></HTML>)html";

// The list mixes selectors that name a tag, which tag lists can narrow down, with ones such as
// "[dir='rtl']" or ".author" that an element of any tag may satisfy, and with lists combining both
// kinds. In "head title, title" the title in the head satisfies both alternatives and must still
// be returned once, while the svg title satisfies the second alone. "nothing-here" covers the
// empty answer.
const char* const kSelectors[] = {
    "a",
    "a[href]",
    "A[HREF]",
    "p",
    "title",
    "head title, title",
    "h1, h2, h3, h4, h5, h6",
    "img, a, button, input, h1, h2, h3, h4, h5, h6",
    "script",
    "script[src]",
    "script:not([src])",
    "script:not([async]):not([defer])",
    R"(script[type="application/ld+json"])",
    "head > link[rel='stylesheet'], head > script:not([async]):not([defer])",
    "link[rel='preload'][as='font']",
    "link[href*='.css'], script[src*='.js'], img[src]",
    "img[srcset], source[srcset]",
    "body p",
    "section > p a",
    "li li",
    "my-widget",
    "my-widget a",
    "astro-island",
    "#root, #app, #__next, #__nuxt, [data-reactroot], [data-server-rendered], [ng-app], "
    "[ng-version], astro-island",
    "[dir='rtl']",
    "[style*='font-size']",
    "*[onclick]",
    "[data-dynamic], [id*='dynamic']",
    "[data-src], [data-srcset]",
    R"([rel="author"], [itemprop="author"], .author, .byline, .post-author, address)",
    "a, button, input, select, textarea, [role='button'], [role='link']",
    "p, h1, h2, h3, h4, h5, h6, li, td, th, figcaption, article, section, main, .content, "
    ".main-content",
    "input[name='csrf_token']",
    "label[for]",
    "foreignObject",
    "mi",
    "time",
    "body",
    "html",
    "*",
    "nothing-here",
    "table",
};

// Runs each selector through both the index and the document on the same page. Comparing whole
// vectors checks the order and the absence of duplicates as well as which elements are found.
TEST(ElementIndex, AnswersEveryQueryAsTheDocumentDoes) {
  const Document document = Document::parse(kPage);
  // Built from a document that is declared first and so outlives it.
  const ElementIndex index(document);
  for (const char* text : kSelectors) {
    SCOPED_TRACE(text);
    const std::optional<Selector> parsed = Selector::parse(text);
    // Stops the test before an empty optional could be dereferenced; the trace above names the
    // selector at fault.
    ASSERT_TRUE(parsed);
    const Selector& selector = *parsed;
    const std::vector<Element> expected = document.select(selector);
    EXPECT_EQ(index.select(selector), expected);
    const std::optional<Element> first = document.select_first(selector);
    // Both sides are optionals, so two empty results count as agreement.
    EXPECT_EQ(index.select_first(selector), first);
  }
}

// The universal selector gives the reference list, which ties positions in the index to document
// order.
TEST(ElementIndex, HoldsEveryElementInDocumentOrder) {
  const Document document = Document::parse(kPage);
  const ElementIndex index(document);
  const std::vector<Element> all = document.select(*Selector::parse("*"));
  // Must be fatal: the loop takes its bound from the document's list, and at(i) could otherwise be
  // called beyond the end of a shorter index.
  ASSERT_EQ(index.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(index.at(i), all[i]) << i;
}

// Covers pages with little or nothing to index. The empty string still yields html, head and body,
// so "*" has matches there, while the frameset page has a frame and no body, which makes the
// "body" query come back empty.
TEST(ElementIndex, EmptyAndFramesetDocuments) {
  for (const char* html : {"", "<frameset><frame src=\"/a\"></frameset>", "plain text"}) {
    SCOPED_TRACE(html);
    const Document document = Document::parse(html);
    const ElementIndex index(document);
    for (const char* text : {"body", "frame", "a[href]", "*", "[src]"}) {
      // Dereferenced unchecked, which relies on the five literals above being valid selectors.
      const Selector selector = *Selector::parse(text);
      EXPECT_EQ(index.select(selector), document.select(selector)) << text;
      EXPECT_EQ(index.select_first(selector), document.select_first(selector)) << text;
    }
  }
}

}  // namespace
}  // namespace tarvelin::base::html
