/*
 * Checks the text taken from a page: word counts, headings and emphasis, body text, paragraphs and
 * cleaned attribute values. Several tests compare a fast method with a plain one instead of fixed
 * results: the word counter with a regular expression, the paragraph walk with a separate walk per
 * block, and the count taken from the nodes with the count of the built body text. The nested
 * block pages feed both the paragraph and the word count comparison, so a page added there runs
 * through both.
 */
#include "quarnel/extraction/text_extraction.h"

#include "quarnel/extraction/extraction_paragraphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/regex.h"
#include "quarnel/extraction/extraction_white_space.h"
#include "quarnel/providers/analyzer_settings.h"

namespace tarvelin {
namespace {

using base::html::Document;
using base::html::Selector;

// The two optional maps are created before the call because callers read them through `*`
// afterwards. The count comparison further down leaves them absent and still gets its word count.
KeywordText extract_text(std::string_view html) {
  Document document = Document::parse(html);
  KeywordText text;
  text.headings.emplace();
  text.additional_info.emplace();
  // The call returns an error on failure, so a false result means success.
  EXPECT_FALSE(extract_keyword_text(text, PageFacts(document), AnalyzerSettings::defaults()));
  return text;
}

struct WordCase {
  std::string html;
  std::uint64_t words;
};

class WordCountTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordCountTest, CountsBodyWords) {
  EXPECT_EQ(extract_text(GetParam().html).total_word_count, GetParam().words);
}

// The first row shows the default exclusions: only "one" in the header and "two" in main remain.
// "don't e-mail abc123 x_y 42" gives don, t, e and mail, since a digit or underscore touching the
// letters spoils a word. An accented letter does the same, so "café" counts nothing, not even
// "caf". Text nodes are counted apart, which makes "un<b>believ</b>able" three words.
INSTANTIATE_TEST_SUITE_P(
    Pages, WordCountTest,
    ::testing::Values(
        WordCase{"<body><nav>a b</nav><footer>c</footer><aside>d</aside><script>var x</script>"
                 "<style>p{}</style><div class=ads>e</div><div id=comments>f</div>"
                 "<header>one</header><main>two</main></body>",
                 2},
        WordCase{"<p>caf\xC3\xA9 na\xC3\xAFve \xC3\x9C"
                 "ber</p>",
                 0},
        WordCase{"<p>don't e-mail abc123 x_y 42</p>", 4}, WordCase{"<p>one</p><p>two</p>", 2},
        WordCase{"<b>one</b><b>two</b>", 2}, WordCase{"<p>one<br>two</p>", 2},
        WordCase{"<p>un<b>believ</b>able</p>", 3}, WordCase{"<body></body>", 0}));

// The counter judges plain ASCII runs itself; every text must count as the pattern does.
TEST(CountWordsTest, AgreesWithThePattern) {
  static const base::Regex& word = base::Regex::builtin(R"(\b[a-zA-Z]+\b)");
  const std::vector<std::string> texts = {
      "",
      "one",
      "one two  three",
      "don't e-mail abc123 x_y 42 _a a_",
      "caf\xC3\xA9 na\xC3\xAFve \xC3\x9C"
      "ber plain",
      "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94"
      "dash\xE2\x80\x94 word",
      "a\xCC\x81 e\xE2\x80\x8D"
      "f x\xC2\xA0y",
      "\xD0\xB4\xD0\xB0 mixed\xD0\xB4 \xD0\xB4mixed ok",
      "\xEF\xBC\xA1"
      "full width\xEF\xBC\x8C comma",
      "end\xE2\x80\xA8line\xE3\x80\x80ideographic",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(count_words(text), word.count(text)) << text;
  }
  // Ill-formed UTF-8 anywhere, also between ASCII words or cut off at the end, counts nothing.
  for (const char* invalid : {"valid words \xFF", "words then \xC3", "a \xE2\x80 b",
                              "a\xED\xA0\x80"
                              "b c",
                              "x \xC0\xAF y", "\x80"}) {
    // One bad sequence voids the whole text: "valid words \xFF" counts 0, not 2. The samples cover
    // a stray byte, sequences cut short, an encoded surrogate, an overlong slash and a lone
    // continuation byte.
    EXPECT_EQ(count_words(invalid), 0u) << invalid;
  }
}

TEST(CollapseWhiteSpaceTest, JoinsRunsOfAnyWhiteSpace) {
  // The no-break space and the em space form one run and become a single blank. \x1F is a control
  // character but not white space, so it stays, as does the blank after it.
  EXPECT_EQ(collapse_white_space(" \t a \r\n\v\f b\xC2\xA0\xE2\x80\x83 c\x1F d  "), "a b c\x1F d");
  // A byte that is not valid UTF-8 comes out as U+FFFD, which is three bytes long.
  EXPECT_EQ(collapse_white_space("x\xFFy"), "x\xEF\xBF\xBDy");
}

TEST(KeywordTextTest, HeadingsAndEmphasis) {
  // Heading text takes in nested elements and is trimmed, and a heading of blanks gets no entry at
  // all. Nested emphasis is recorded under both tags, so "x" appears for strong and for em. Text
  // from pre keeps its inner blanks and line breaks.
  KeywordText text = extract_text(
      "<h1>Hello <span>world</span></h1><h1>\nTitle\n</h1><h2>   </h2>"
      "<strong><em>x</em></strong><pre>a  b\nc</pre>");
  EXPECT_EQ((*text.headings)["h1"], (std::vector<std::string>{"Hello world", "Title"}));
  EXPECT_FALSE(text.headings->contains("h2"));
  EXPECT_EQ((*text.additional_info)["strong"], std::vector<std::string>{"x"});
  EXPECT_EQ((*text.additional_info)["em"], std::vector<std::string>{"x"});
  EXPECT_EQ((*text.additional_info)["pre"], std::vector<std::string>{"a  b\nc"});
}

TEST(KeywordTextTest, InvalidSelectorLeavesFieldsUntouched) {
  Document document = Document::parse("<p>one two</p><h1>x</h1>");
  AnalyzerSettings settings = AnalyzerSettings::defaults();
  // The bad selector comes after a valid one, and the page has words and a heading to find.
  // Results written before every selector was checked would show up in the fields below.
  settings.exclude_selectors = std::vector<std::string>{"nav", "[[["};
  KeywordText text;
  text.headings.emplace();
  const auto error = extract_keyword_text(text, PageFacts(document), settings);
  ASSERT_TRUE(error);
  // `rfind` with position 0 matches only at the start, so this is a prefix test; the detail after
  // the last colon is left open.
  EXPECT_EQ(error->message.rfind(
                "Failed to extract text for keyword analysis: Invalid selector '[[[': ", 0),
            0u)
      << error->message;
  EXPECT_EQ(text.total_word_count, 0u);
  EXPECT_TRUE(text.headings->empty());
}

TEST(BodyTextTest, CollapsesWhiteSpaceAndUsesContentRoots) {
  Document document =
      Document::parse("<body><p>  a\n\n b </p><article>c <nav>x</nav> d</article></body>");
  EXPECT_EQ(extract_body_text(document, std::nullopt, std::nullopt).text, "a b c x d");
  // The roots follow the order of the selectors, not of the document: the article's "c d" comes
  // before the paragraph's "a b", though the paragraph stands first in the page.
  EXPECT_EQ(extract_body_text(document, std::vector<std::string>{"article", "p"},
                              std::vector<std::string>{"nav"})
                .text,
            "c d a b");
}

// The thousands of unclosed divs would strain a walk that recurses once per level. Each of the two
// bad bytes becomes its own U+FFFD, so the body text is valid UTF-8 again and its words count:
// deep, words and here.
TEST(BodyTextTest, DeepNestingAndInvalidUtf8StayBounded) {
  std::string html;
  for (int i = 0; i < 4000; ++i) html += "<div>";
  html += "deep words\xFF\xFEhere";
  Document document = Document::parse(html);
  const BodyTextResult body =
      extract_body_text(document, std::nullopt, std::vector<std::string>{"nav"});
  EXPECT_FALSE(body.error);
  EXPECT_EQ(body.text, "deep words\xEF\xBF\xBD\xEF\xBF\xBDhere");
  EXPECT_EQ(count_words(body.text), 3u);
}

// Text nodes are joined with nothing between them and the comment is skipped; the blank in "a b"
// is the page's own. Blanks at the ends stay.
TEST(ElementTextTest, ConcatenatesUntrimmed) {
  Document document = Document::parse("<p>a<!-- c --> <b>b</b></p><i> a </i>");
  EXPECT_EQ(collect_element_text(*document.select_first(*Selector::parse("p"))), "a b");
  EXPECT_EQ(collect_element_text(*document.select_first(*Selector::parse("i"))), " a ");
}

// Backslashes go first, then double quotes at both ends, however many: \"x\" becomes "x" and then
// x. Single quotes and quotes inside the value are kept.
TEST(CleanAttributeValueTest, DropsBackslashesAndOuterQuotes) {
  EXPECT_EQ(clean_attribute_value("\\\"x\\\""), "x");
  EXPECT_EQ(clean_attribute_value("\"\"a\"\""), "a");
  EXPECT_EQ(clean_attribute_value("a\\b"), "ab");
  EXPECT_EQ(clean_attribute_value("'a'"), "'a'");
  EXPECT_EQ(clean_attribute_value("a\"b"), "a\"b");
}

TEST(ParagraphsTest, OneParagraphPerBlockElement) {
  Document document = Document::parse(
      "<body>loose text<article><p>First  para\n graph.</p><p> </p>"
      "<ul><li>item <b>one</b><ul><li>nested</li></ul> tail</li></ul>"
      "<table><tr><td>cell<script>x()</script></td></tr></table>"
      "<h2>Heading</h2><div>not a block</div><pre>a\n  b</pre></article></body>");
  const std::vector<std::string> paragraphs = extract_paragraphs(document);
  // Paragraphs are ordered by where their block starts, so "item one tail" precedes "nested"
  // although "tail" comes later in the page. Loose text and the text of a plain div belong to no
  // block and are left out, as are blank paragraphs and script text. Even pre text is collapsed
  // here.
  EXPECT_EQ(paragraphs, (std::vector<std::string>{"First para graph.", "item one tail", "nested",
                                                  "cell", "Heading", "a b"}));
  EXPECT_EQ(join_paragraphs(paragraphs),
            "First para graph.\n\nitem one tail\n\nnested\n\ncell\n\nHeading\n\na b");
  EXPECT_EQ(join_paragraphs({}), "");
}

// Pages where blocks nest in blocks and in elements whose text is no paragraph text.
const std::vector<std::string>& nested_block_pages() {
  // The first page is also fetched by index, with its paragraphs spelled out, so new pages belong
  // at the end.
  static const std::vector<std::string> pages = {
      "<li>outer <noscript><p>inner</p> hidden</noscript> after</li>",
      "<blockquote>q <p>nested <i>deep</i></p> end</blockquote><li></li><p><br></p>",
      "<ul><li>a<ul><li>b<ul><li>c</li></ul>b2</li></ul>a2</li></ul>",
      "<td>cell<pre>pre\n text</pre>after<script>s()</script><template><p>t</p></template></td>",
      "<div><h1>x<em>y</em></h1>loose<dd>d<dt>t</dt></dd></div><figcaption> \xC2\xA0 </figcaption>",
      "<p>one\xE2\x80\x83two<style>p{}</style>three</p>",
  };
  return pages;
}

// Each block's text from a walk of its own subtree, as the paragraphs were first extracted.
std::vector<std::string> reference_paragraphs(const Document& document) {
  // These two selectors restate which elements count as blocks and which hold no text. They must
  // agree with the extraction for every tag the pages use, or the comparison fails.
  const Selector block =
      *Selector::parse("p, li, blockquote, pre, h1, h2, h3, h4, h5, h6, td, dd, dt, figcaption");
  const Selector non_text = *Selector::parse("script, style, noscript, template");
  std::vector<std::string> paragraphs;
  for (const base::html::Element& element : document.select(block)) {
    std::string text;
    std::vector<base::html::Node> pending(element.children().begin(), element.children().end());
    // The last entry is popped first, so the children go in reversed to come out in document
    // order.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
      const base::html::Node node = pending.back();
      pending.pop_back();
      if (node.is_text()) {
        // The blank keeps neighbouring nodes apart: "x<em>y</em>" gives "x y". The collapse below
        // removes the surplus.
        text += ' ';
        text += node.data();
      }
      const std::optional<base::html::Element> child = node.as_element();
      // A nested block is not entered because the outer loop visits it as an element of its own;
      // entering it would list its text twice. Non-text elements are skipped with their whole
      // subtree.
      if (!child || child->matches(block) || child->matches(non_text)) continue;
      const std::size_t end = pending.size();
      for (const base::html::Node grandchild : node.children()) pending.push_back(grandchild);
      // Only the children just pushed are reversed; the entries below them are later nodes already
      // in the right order.
      std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(end), pending.end());
    }
    std::string paragraph = collapse_white_space(text);
    if (!paragraph.empty()) paragraphs.push_back(std::move(paragraph));
  }
  return paragraphs;
}

TEST(ParagraphsTest, NestedBlocksAgreeWithAWalkPerBlock) {
  for (const std::string& html : nested_block_pages()) {
    const Document document = Document::parse(html);
    EXPECT_EQ(extract_paragraphs(document), reference_paragraphs(document)) << html;
  }
  // A fixed result as well, since both walks could share a mistake. "hidden" belongs to the
  // noscript and is dropped, but the paragraph inside it is still a block of its own.
  EXPECT_EQ(extract_paragraphs(Document::parse(nested_block_pages()[0])),
            (std::vector<std::string>{"outer after", "inner"}));
}

// The word count is taken node by node without building the body text; it must be the count
// of that text, under the default exclusions and under overlapping content roots.
TEST(KeywordTextTest, WordCountIsTheBodyTextCount) {
  // A copy, so the page added here stays out of the shared list.
  std::vector<std::string> pages = nested_block_pages();
  pages.push_back(
      "<body>a\xC2\xA0"
      "b caf\xC3\xA9s x\xE2\x80\x83y<nav>n n</nav>"
      "<div class=ads>ad</div><p>un<b>believ</b>able</p></body>");
  AnalyzerSettings overlapping = AnalyzerSettings::defaults();
  // A p inside a blockquote or li is a root by the first selector and also lies inside a root of
  // the second.
  overlapping.content_selectors = std::vector<std::string>{"p", "li, blockquote"};
  overlapping.exclude_selectors = std::vector<std::string>{"i", "script"};
  // An element selected by two content selectors counts twice; an excluded root counts none.
  AnalyzerSettings twice = AnalyzerSettings::defaults();
  twice.content_selectors = std::vector<std::string>{"p", "p, li", "nav"};
  // "li li" makes the inner items of nested lists both roots and excluded, while the outer item
  // stays a root.
  twice.exclude_selectors = std::vector<std::string>{"li li", "#comments, .ads"};
  for (const AnalyzerSettings& settings : {AnalyzerSettings::defaults(), overlapping, twice}) {
    for (const std::string& html : pages) {
      const Document document = Document::parse(html);
      KeywordText text;
      ASSERT_FALSE(extract_keyword_text(text, PageFacts(document), settings));
      const BodyTextResult body =
          extract_body_text(document, settings.content_selectors, settings.exclude_selectors);
      EXPECT_EQ(text.total_word_count, count_words(body.text)) << html;
    }
  }
}

}  // namespace
}  // namespace tarvelin
