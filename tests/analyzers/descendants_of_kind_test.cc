#include "quarnel/analyzers/descendants_of_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analyzers/analyzer_run.h"

namespace tarvelin {
namespace {

using base::html::Document;
using base::html::Element;
using base::html::Selector;

std::string_view href_of(const Element& link) { return link.attr("href").value_or(""); }

// A page of nested sections and siblings with links of a few hrefs here and there.
std::string nested_page() {
  std::string html = "<body>";
  for (int i = 0; i < 40; ++i) {
    html += "<section><a href=\"/" + std::to_string(i % 3) + "\">x</a><p><i>t</i></p>";
    if (i % 5 == 0) html += "<div></div><a href=\"/deep\"></a>";
  }
  return html;
}

// Every element's answers against the subtree queries of the document itself. With a padding
// larger than the walk budget, asking about the root first makes every later answer come from
// the document-order index.
void expect_answers_match_the_subtrees(const std::string& html, bool exhaust_budget) {
  const Document document = Document::parse(html);
  const Selector links = *Selector::parse("a[href]");
  DescendantsOfKind found(document, links, href_of);
  if (exhaust_budget) found.first_below(*document.document_element());
  for (const Element& element : document.select(*Selector::parse("*"))) {
    const std::vector<Element> below = element.select(links);
    const std::optional<Element> first = found.first_below(element);
    ASSERT_EQ(first.has_value(), !below.empty());
    if (first) {
      EXPECT_TRUE(*first == below.front());
    }
    for (const char* href : {"/0", "/1", "/2", "/deep", "/none"}) {
      bool expected = false;
      for (const Element& link : below) expected = expected || href_of(link) == href;
      EXPECT_EQ(found.contains_below(element, href), expected) << element.name() << " " << href;
    }
  }
}

TEST(DescendantsOfKind, WalksAnswerLikeSubtreeQueries) {
  expect_answers_match_the_subtrees(nested_page(), false);
}

TEST(DescendantsOfKind, IndexAnswersLikeSubtreeQueries) {
  expect_answers_match_the_subtrees(nested_page() + testing::repeated("<b></b>", 20'001), true);
}

}  // namespace
}  // namespace tarvelin
