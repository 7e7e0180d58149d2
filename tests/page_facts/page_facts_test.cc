/*
 * Checks what PageFacts reports about a parsed document's body against the document itself. The
 * first test compares the body element and its text with a direct selector query, and the second
 * compares the piecewise visit of that text with the joined text. Frameset pages, which have no
 * body, go through both.
 */
#include "quarnel/page_facts/page_facts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/html/document.h"
#include "base/html/selector.h"

namespace tarvelin {
namespace {

using base::html::Document;
using base::html::Selector;

TEST(PageFacts, BodyIsTheFirstBodyWithItsText) {
  const struct {
    const char* html;
    bool has_body;
  } cases[] = {
      {"<title>T</title><p>One <b>two</b></p><script>x()</script><p>three</p>", true},
      {"<body><svg><body>not html</body></svg>text</body>", true},
      {"", true},  // the parser supplies an empty body
      {"<frameset><frame src=\"/a\"></frameset>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    const Document document = Document::parse(c.html);
    // The facts refer to this very document, as the address check below shows, so it is declared
    // first and outlives them.
    const PageFacts facts(document);
    const auto body = document.select_first(*Selector::parse("body"));
    ASSERT_EQ(body.has_value(), c.has_body);
    // Without a body both sides are empty optionals, and the text expected next is "".
    EXPECT_EQ(facts.body(), body);
    EXPECT_EQ(facts.body_text(), body ? body->text() : "");
    EXPECT_EQ(&facts.document(), &document);
  }
}

// The pieces are the body text's text nodes: joined, they are its text; the visit stops when
// asked to.
TEST(PageFacts, BodyTextPiecesJoinToTheBodyText) {
  const char* const pages[] = {
      "<p>One <b>two</b><!-- c --></p><script>x()</script><ul><li>a<li>b</ul>tail",
      "<body><svg><body>not html</body></svg>text<template><i>t</i></template></body>",
      "",
      "<frameset><frame src=\"/a\"></frameset>",
  };
  for (const char* html : pages) {
    SCOPED_TRACE(html);
    const Document document = Document::parse(html);
    const PageFacts facts(document);
    std::string joined;
    std::size_t pieces = 0;
    facts.for_each_body_text_piece([&](std::string_view piece) {
      joined += piece;
      ++pieces;
      return true;
    });
    EXPECT_EQ(joined, facts.body_text());
    std::size_t visited = 0;
    // Answers true for the first piece and false for the second, so two visits are the most
    // allowed; a page with no pieces expects none.
    facts.for_each_body_text_piece([&](std::string_view) { return ++visited < 2; });
    EXPECT_EQ(visited, std::min<std::size_t>(pieces, 2));
  }
}

}  // namespace
}  // namespace tarvelin
