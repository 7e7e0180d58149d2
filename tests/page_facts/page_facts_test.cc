#include "quarnel/page_facts/page_facts.h"

#include <gtest/gtest.h>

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
    const PageFacts facts(document);
    const auto body = document.select_first(*Selector::parse("body"));
    ASSERT_EQ(body.has_value(), c.has_body);
    EXPECT_EQ(facts.body(), body);
    EXPECT_EQ(facts.body_text(), body ? body->text() : "");
    EXPECT_EQ(&facts.document(), &document);
  }
}

}  // namespace
}  // namespace tarvelin
