/*
 * Checks the HTML document layer through its public interface: pages are parsed, then read back as
 * text, markup, attributes, navigation steps and selector results. Most tests build a Document
 * from a literal and fetch an element through first(), which goes through sel(), so a bad selector
 * or a missing element throws instead of dereferencing an empty optional. Later groups feed broken
 * or very large input, set ParseLimits, and parse on several threads. The multi-page tests take
 * their expected output from parsed_alone(), which gives each page a fresh thread, and compare it
 * with pages parsed in sequence or kept alive together.
 */
#include "base/html/document.h"
#include "support/repeat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarvelin::base::html {
namespace {

// Turns a selector that does not parse into an exception carrying the parser's message, so a typo
// in a test fails that test with a reason.
Selector sel(std::string_view text) {
  std::string error;
  std::optional<Selector> selector = Selector::parse(text, &error);
  if (!selector) throw std::runtime_error(error);
  return *selector;
}

// Returns the first match in the document. Throws when there is none, so callers can use the
// result without checking; tests that expect no match must call select or select_first themselves.
Element first(const Document& doc, std::string_view selector) {
  std::optional<Element> element = doc.select_first(sel(selector));
  if (!element) throw std::runtime_error("no element for " + std::string(selector));
  return *element;
}

using testing::repeat;

// The depth of the deepest node below the document node, in one iterative walk.
std::size_t max_depth(const Document& doc) {
  // Depth counts steps below the root: html is 1, body is 2, and text nodes count too. A root
  // without children gives 0.
  std::size_t depth = 0;
  std::size_t deepest = 0;
  Node node = doc.root();
  while (true) {
    // Goes down before sideways. The pre-increment makes depth describe the child just entered
    // before it is compared with the deepest so far.
    if (std::optional<Node> child = node.first_child()) {
      node = *child;
      deepest = std::max(deepest, ++depth);
      continue;
    }
    // Climbs until some ancestor has a next sibling. Depth is tested before parent() is
    // dereferenced, because the root has no parent to return to; arriving there means that the
    // whole tree has been seen.
    while (!node.next_sibling()) {
      if (depth == 0) return deepest;
      node = *node.parent();
      --depth;
    }
    // Keeps the walk from moving to a sibling of the starting node.
    if (depth == 0) return deepest;
    node = *node.next_sibling();
  }
}

TEST(DocumentText, ConcatenatesDescendantTextNodes) {
  Document doc = Document::parse(
      "<p id=x>a &amp; b<!--note--><script>if (x<y) {}</script><b>bold</b>"
      "<style>p{}</style>&nbsp;end</p>");
  // Entities come out decoded and the comment adds nothing, while script and style contents count
  // as text: "a & b", "if (x<y) {}", "bold", "p{}", then a no-break space and "end", with no
  // separators between them.
  EXPECT_EQ(first(doc, "p").text(), "a & bif (x<y) {}boldp{}\u00A0end");
  EXPECT_EQ(first(doc, "b").text(), "bold");
  EXPECT_EQ(first(doc, "head").text(), "");
}

// One page and the three serialisations expected of the first element that matches the selector.
// The fields inner and escaped_inner differ where the element itself holds raw text, as script and
// style do; outer includes the element's own tags.
struct SerialisationCase {
  const char* name;
  std::string html;
  std::string selector;
  std::string inner;
  std::string escaped_inner;
  std::string outer;
};

class Serialisation : public ::testing::TestWithParam<SerialisationCase> {};

TEST_P(Serialisation, WritesHtml) {
  const SerialisationCase& c = GetParam();
  Document doc = Document::parse(c.html);
  const Element element = first(doc, c.selector);
  EXPECT_EQ(element.inner_html(), c.inner);
  EXPECT_EQ(element.escaped_inner_html(), c.escaped_inner);
  EXPECT_EQ(element.outer_html(), c.outer);
}

// The names become test names, so they must be unique and use only letters, digits and
// underscores. In text, & < > and the no-break space are written as entities and quotes stay as
// they are; in attribute values the double quote and & are escaped while < and > stay. Script
// source is not entity-decoded, so a literal "&amp;" in it stays unchanged in inner and becomes
// "&amp;amp;" in escaped_inner.
INSTANTIATE_TEST_SUITE_P(
    Cases, Serialisation,
    ::testing::Values(
        SerialisationCase{"text_entities", "<div>a &amp; &lt;b&gt;&nbsp;\"q\" 'r'</div>", "div",
                          "a &amp; &lt;b&gt;&nbsp;\"q\" 'r'", "a &amp; &lt;b&gt;&nbsp;\"q\" 'r'",
                          "<div>a &amp; &lt;b&gt;&nbsp;\"q\" 'r'</div>"},
        SerialisationCase{"attributes", R"(<p CLASS=x data-a='say "hi" & <go>' hidden>t</p>)", "p",
                          "t", "t",
                          R"(<p class="x" data-a="say &quot;hi&quot; &amp; <go>" hidden="">t</p>)"},
        SerialisationCase{"void_and_comment", "<div>a<br><img src=x.png><!-- c -->b</div>", "div",
                          "a<br><img src=\"x.png\"><!-- c -->b",
                          "a<br><img src=\"x.png\"><!-- c -->b",
                          "<div>a<br><img src=\"x.png\"><!-- c -->b</div>"},
        SerialisationCase{"script_raw_or_escaped",
                          "<script>if (a < b && c > d) { s = '&amp;\u00A0'; }</script>", "script",
                          "if (a < b && c > d) { s = '&amp;\u00A0'; }",
                          "if (a &lt; b &amp;&amp; c &gt; d) { s = '&amp;amp;&nbsp;'; }",
                          "<script>if (a < b && c > d) { s = '&amp;\u00A0'; }</script>"},
        SerialisationCase{"style_raw", "<style>a > b { content: \"&\" }</style>", "style",
                          "a > b { content: \"&\" }", "a &gt; b { content: \"&amp;\" }",
                          "<style>a > b { content: \"&\" }</style>"},
        SerialisationCase{"json_ld", R"(<script type="application/ld+json">{"a":"x<y"}</script>)",
                          "script", R"({"a":"x<y"})", R"({"a":"x&lt;y"})",
                          R"(<script type="application/ld+json">{"a":"x<y"}</script>)"},
        // Only the element's own text is escaped; a script deeper down stays raw.
        SerialisationCase{"escaped_only_own_text", "<div>&lt;<script>a<b</script></div>", "div",
                          "&lt;<script>a<b</script>", "&lt;<script>a<b</script>",
                          "<div>&lt;<script>a<b</script></div>"},
        SerialisationCase{"rcdata_title_is_escaped", "<title>&amp;T &lt;</title>", "title",
                          "&amp;T &lt;", "&amp;T &lt;", "<title>&amp;T &lt;</title>"},
        SerialisationCase{"noscript_is_markup", "<body><noscript><img src=a></noscript>",
                          "noscript", "<img src=\"a\">", "<img src=\"a\">",
                          "<noscript><img src=\"a\"></noscript>"},
        SerialisationCase{
            "svg_names_and_prefixes",
            "<svg viewBox='0 0 1 1'><a xlink:href='#q'><circle/></a></svg>", "svg",
            "<a xlink:href=\"#q\"><circle></circle></a>",
            "<a xlink:href=\"#q\"><circle></circle></a>",
            "<svg viewBox=\"0 0 1 1\"><a xlink:href=\"#q\"><circle></circle></a></svg>"},
        SerialisationCase{"template_content", "<template><p>t</p></template>", "template",
                          "<p>t</p>", "<p>t</p>", "<template><p>t</p></template>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentHtml, SerialisesTheWholeDocument) {
  // The doctype is written in normal form, the comment ahead of the html element keeps its place,
  // and the html, head and body elements missing from the source appear in the output. Even an
  // empty input yields those three.
  EXPECT_EQ(Document::parse("<!doctype html><!--top--><p>x").html(),
            "<!DOCTYPE html><!--top--><html><head></head><body><p>x</p></body></html>");
  EXPECT_EQ(Document::parse("").html(), "<html><head></head><body></body></html>");
}

// The size is counted without writing the text, escapes and raw text included.
TEST(DocumentHtml, SizeIsTheLengthOfTheSerialisation) {
  // A no-break space takes two bytes in the tree but six as "&nbsp;", so the size cannot be read
  // off the stored text. After "1234567" it fills bytes eight and nine, straddling the boundary
  // for a count that takes eight bytes at a time. The lone \xC2 and \xA0 bytes look like halves of
  // that character without forming one, and xmp, script and style contents must be counted
  // unescaped.
  for (const char* html : {"", "<p title='\u00a0\"&<>\u00a0\u00a0'>\u00e9\u00a0\u00a0&&<<>>\"'</p>",
                           "<p>\xC2\xC2\xA0\xA0 \xC2</p><!--&<\u00a0--><xmp>&<\u00a0</xmp>",
                           "<p>1234567\u00a0plain text in long runs&amp;12345678&lt;1234567&gt;"
                           "</p><i title='1234567\u00a0 eight by eight by &quot;1234567&amp;'>"
                           "1234567812345678</i>",
                           "<!doctype html><!--c--><p a='x&\"y'>1 &amp; 2 &lt;3&gt;\u00a0</p>",
                           "<script>if (a < b && c) {}</script><style>p>q{}</style><br><img src=x>",
                           "<svg viewBox='0 0 1 1'><a "
                           "xlink:href='#q'><circle/></a></svg><template><i>t</i></template>",
                           "<table><tr><td>unclosed<div><span>deep"}) {
    const Document doc = Document::parse(html);
    EXPECT_EQ(doc.html_size(), doc.html().size()) << html;
  }
}

// Records the calls of a walk as "<name", ">name" and "'text'".
class WalkRecorder final : public NodeVisitor {
 public:
  // Keeps a view of the name, so the string passed in must outlive the recorder; the tests pass
  // literals.
  explicit WalkRecorder(std::string_view skipped) : skipped_(skipped) {}
  bool enter(const Element& element) override {
    record('<', element.name());
    // Returning false keeps the walk out of this element's children and also suppresses its leave
    // call, so a skipped element shows up as "<s" with no ">s".
    return element.name() != skipped_;
  }
  void leave(const Element& element) override { record('>', element.name()); }
  void text(std::string_view data) override {
    record('\'', data);
    // Closes the quote on the entry that record() has just pushed, so it has to follow that call.
    calls.back() += '\'';
  }

  std::vector<std::string> calls;

 private:
  // Appended rather than concatenated: GCC 12 warns falsely (-Wrestrict) on "x" + std::string.
  void record(char sign, std::string_view what) {
    std::string call(1, sign);
    call += what;
    calls.push_back(std::move(call));
  }

  std::string_view skipped_;
};

// The callback walk must give what the navigation methods give: document order, every
// entered element left after its children (at once when it has none), no comments, nothing
// below an element that is not entered, and nothing outside the node walked.
TEST(DocumentNavigation, CallbackWalkVisitsInDocumentOrder) {
  const Document doc = Document::parse(
      "<body><div id=d>one<!--c--><b>two<i></i></b><s>x<u>y</u></s><br>three</div>after");
  WalkRecorder recorder("s");
  first(doc, "#d").walk_below(recorder);
  // "x" and the u element are missing because s was not entered, "c" because it is a comment, and
  // "after" because it lies outside the div. The childless br is entered and left at once.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"'one'", "<b", "'two'", "<i", ">i", ">b",
                                                      "<s", "<br", ">br", "'three'"}));
  WalkRecorder whole("");
  doc.root().walk_below(whole);
  // The node a walk starts from is not reported: from the document node the first call is for
  // html, and from the empty i element there are no calls at all.
  EXPECT_EQ(whole.calls.front(), "<html");
  EXPECT_EQ(whole.calls.back(), ">html");
  EXPECT_EQ(std::count(whole.calls.begin(), whole.calls.end(), "<u"), 1);
  WalkRecorder empty("");
  first(doc, "i").walk_below(empty);
  EXPECT_TRUE(empty.calls.empty());
}

TEST(DocumentNavigation, WalksParentsChildrenAndSiblings) {
  Document doc = Document::parse("<body><div id=d>one<!--c--><b>two</b><i>three</i></div>");
  const Element div = first(doc, "#d");
  std::vector<NodeKind> kinds;
  // Iterating children() yields nodes of each kind, comments included, unlike the callback walk.
  for (Node child : div.children()) kinds.push_back(child.kind());
  EXPECT_EQ(kinds, (std::vector<NodeKind>{NodeKind::text, NodeKind::comment, NodeKind::element,
                                          NodeKind::element}));
  EXPECT_EQ(div.first_child()->data(), "one");
  EXPECT_EQ(div.first_child()->next_sibling()->data(), "c");
  EXPECT_EQ(div.last_child()->as_element()->name(), "i");
  EXPECT_EQ(div.last_child()->previous_sibling()->as_element()->name(), "b");
  EXPECT_FALSE(div.last_child()->next_sibling().has_value());
  EXPECT_EQ(div.parent_element()->name(), "body");
  EXPECT_FALSE(div.first_child()->as_element().has_value());

  const Element html = *doc.document_element();
  EXPECT_EQ(html.name(), "html");
  // The html element's parent is the document node, which is not an element, so parent_element()
  // is empty while parent() has a value.
  EXPECT_FALSE(html.parent_element().has_value());
  EXPECT_EQ(html.parent()->kind(), NodeKind::document);
  EXPECT_EQ(*html.parent(), doc.root());
  // Two handles obtained by different routes compare equal when they refer to the same node.
  EXPECT_TRUE(first(doc, "b") == *div.select_first(sel("b")));
}

TEST(DocumentAttributes, ReadsByNameAndInOrder) {
  Document doc = Document::parse(
      R"(<input Type=TEXT name="q" name="dup" required data-x=""><svg><a xlink:href="#t" viewBox="v"/></svg>)");
  const Element input = first(doc, "input");
  EXPECT_EQ(input.attr("type"), "TEXT");
  // Names are looked up without regard to case on HTML elements. The svg link below needs the
  // exact spelling: viewBox is found and viewbox is not.
  EXPECT_EQ(input.attr("TYPE"), "TEXT");
  EXPECT_EQ(input.attr("name"), "q");  // the first of duplicates wins
  EXPECT_EQ(input.attr("required"), "");
  EXPECT_TRUE(input.has_attr("data-x"));
  EXPECT_FALSE(input.has_attr("value"));
  std::vector<std::string> names;
  for (const Attribute& a : input.attributes()) names.emplace_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"type", "name", "required", "data-x"}));

  const Element link = first(doc, "svg a");
  EXPECT_FALSE(link.is_html());
  EXPECT_EQ(link.attr("xlink:href"), "#t");
  // A prefixed attribute answers to its full name "xlink:href" and not to the bare local name,
  // although iteration reports the prefix and "href" separately.
  EXPECT_FALSE(link.has_attr("href"));
  EXPECT_EQ(link.attr("viewBox"), "v");
  EXPECT_FALSE(link.has_attr("viewbox"));
  const Attribute prefixed = *link.attributes().begin();
  EXPECT_EQ(prefixed.prefix, "xlink");
  EXPECT_EQ(prefixed.name, "href");
}

TEST(DocumentParse, DecodesAsUtf8AndIgnoresTheByteOrderMark) {
  // A meta charset does not re-decode text that is already UTF-8.
  Document doc = Document::parse("\xEF\xBB\xBF<meta charset=windows-1251><p>привет\xFF\xC3(</p>");
  // Each undecodable byte gives one replacement character: \xFF can never start a sequence, and
  // \xC3 lacks its continuation byte, so the "(" after it survives as itself.
  EXPECT_EQ(first(doc, "p").text(), "привет\uFFFD\uFFFD(");
  EXPECT_EQ(doc.html().find("\xEF\xBB\xBF"), std::string::npos);
}

TEST(DocumentParse, KeepsTextAcrossChunkBoundaries) {
  // Multi-byte characters and a long attribute value straddle the 8 KiB feeding chunks.
  const std::string text = repeat("é€😀", 5000);
  const std::string value = repeat("v", 20000);
  Document doc = Document::parse("<p title=\"" + value + "\">" + text + "</p><b>end</b>");
  EXPECT_EQ(first(doc, "p").text(), text);
  EXPECT_EQ(first(doc, "p").attr("title"), value);
  EXPECT_EQ(first(doc, "b").text(), "end");
  EXPECT_FALSE(doc.truncated());
}

TEST(HostileInput, NulBytesAndInvalidUtf8) {
  // The explicit length is needed because the literal contains NUL bytes; without it the string
  // would end after "<p a".
  const std::string html =
      std::string("<p a\0b=\"c\0d\">x\0y\xC0\xAF</p><textarea>t\0u</textarea><d\0iv>", 51);
  Document doc = Document::parse(html);
  // A NUL in ordinary body text is dropped, whereas in a textarea, an attribute name or an
  // attribute value it becomes U+FFFD. The bytes \xC0 and \xAF are replaced one by one.
  EXPECT_EQ(first(doc, "p").text(), "xy\uFFFD\uFFFD");
  EXPECT_EQ(first(doc, "textarea").text(), "t\uFFFDu");
  EXPECT_EQ(first(doc, "p").attr("a\uFFFDb"), "c\uFFFDd");
  EXPECT_FALSE(doc.html().empty());
}

TEST(HostileInput, ManyAttributesOnOneElement) {
  std::string distinct = "<p id=first";
  for (int i = 0; i < 50'000; ++i) distinct += " a" + std::to_string(i) + "=" + std::to_string(i);
  Document doc = Document::parse(distinct + " a7=dup>" + "<b x=1 x=2 x=3></b>" + "<i " +
                                 repeat("y=1 ", 50'000) + ">");
  const Element p = first(doc, "p");
  // That is 50,000 numbered attributes plus id. The trailing a7=dup is discarded as a duplicate,
  // so a7 keeps the value 7.
  EXPECT_EQ(std::distance(p.attributes().begin(), p.attributes().end()), 50'001);
  EXPECT_EQ(p.attr("a7"), "7");
  EXPECT_TRUE(p.matches(sel("[a49999='49999']")));
  EXPECT_EQ(first(doc, "b").outer_html(), "<b x=\"1\"></b>");
  EXPECT_EQ(first(doc, "i").outer_html(), "<i y=\"1\"></i>");
}

TEST(HostileInput, UnclosedEverything) {
  Document doc = Document::parse(
      "<div><p><b><i><table><tr><td><select><option>x<!--c<script>y<style>z<textarea>w"
      "<a href='q");
  // The comment opened after "x" is never closed and swallows the rest of the input, so "x" is the
  // last text that reaches the tree.
  EXPECT_NE(doc.root().text().find('x'), std::string::npos);
  EXPECT_FALSE(doc.truncated());
  EXPECT_FALSE(doc.html().empty());
}

TEST(HostileInput, TenMegabytesOfText) {
  const std::string text(10'000'000, 'x');
  Document doc = Document::parse("<p>" + text);
  EXPECT_FALSE(doc.truncated());
  EXPECT_EQ(first(doc, "p").text().size(), text.size());
}

TEST(HostileInput, HundredThousandNestedElementsStopAtTheDepthLimit) {
  Document doc = Document::parse(repeat("<div>", 100'000) + "deep");
  EXPECT_TRUE(doc.truncated());
  const std::size_t depth = max_depth(doc);
  // The limit stops the parse shortly after it is crossed, not exactly at it, so the depth is held
  // to a range above max_depth.
  EXPECT_GT(depth, ParseLimits{}.max_depth);
  EXPECT_LT(depth, ParseLimits{}.max_depth + 8192);
  EXPECT_FALSE(doc.html().empty());
  // In a single chain of n nested divs, the two outermost lack two div ancestors, so "div div div"
  // finds n - 2 of them.
  EXPECT_EQ(doc.select(sel("div div div")).size() + 2, doc.select(sel("div")).size());
}

TEST(HostileInput, HundredThousandDeepTreeWalksWithoutRecursion) {
  // Nested table cells are cheap for the tree builder, so relaxed limits let this tree reach
  // a depth of 100,000; every walk over it must be iterative.
  ParseLimits relaxed;
  relaxed.max_depth = 200'000;
  relaxed.max_work = UINT64_MAX;
  Document doc = Document::parse(repeat("<table><tr><td>", 25'000) + "<p>deep</p>", relaxed);
  ASSERT_FALSE(doc.truncated());
  // Each repeat nests four elements, table, an implied tbody, tr and td, so 25,000 repeats give
  // 100,000 levels below body.
  ASSERT_GE(max_depth(doc), 100'000u);
  const Element deepest = first(doc, "td > p");
  EXPECT_TRUE(deepest.matches(sel("html table td p")));
  EXPECT_TRUE(deepest.matches(sel("body > table > tbody > tr > td p")));
  EXPECT_FALSE(deepest.matches(sel("section p")));
  EXPECT_EQ(doc.root().text(), "deep");
  const std::string html = doc.html();
  EXPECT_NE(html.find("<p>deep</p>"), std::string::npos);
  // The outer HTML of the first table lacks just the wrapper: "<html><head></head><body>" is 25
  // characters and "</body></html>" is 14, together 39.
  EXPECT_EQ(first(doc, "table").outer_html().size(), html.size() - 39);
}

TEST(ParseLimitsTest, TokenAndWorkLimitsKeepWhatCameBefore) {
  ParseLimits few_tokens;
  few_tokens.max_tokens = 1000;
  Document doc = Document::parse("<p>first</p>" + repeat("<br>", 100'000), few_tokens);
  EXPECT_TRUE(doc.truncated());
  EXPECT_EQ(first(doc, "p").text(), "first");
  // A stopped parse still yields a usable document: the paragraph ahead of the limit is complete,
  // and some of the br elements are absent.
  EXPECT_LT(doc.select(sel("br")).size(), 100'000u);

  ParseLimits little_work;
  little_work.max_work = 100'000;
  // Work depends on nesting as well as on tag count: 2000 tags forming sibling paragraphs fit this
  // budget, while 3000 nested span tags exceed it.
  Document shallow = Document::parse(repeat("<p>x</p>", 1000), little_work);
  EXPECT_FALSE(shallow.truncated());
  Document deep = Document::parse(repeat("<span>", 3000), little_work);
  EXPECT_TRUE(deep.truncated());
}

TEST(DocumentParse, RealisticPagesStayWithinTheDefaultLimits) {
  const std::string page =
      "<!doctype html><html><head><title>t</title></head><body>" +
      repeat(
          "<div class=row><ul><li><a href='/x'>link <b>b</b></a></li></ul><p>text "
          "&amp; more</p></div>\n",
          10'000) +
      "</body></html>";
  // Six elements per row make 60,000 in all, but the nesting stays shallow.
  Document doc = Document::parse(page);
  EXPECT_FALSE(doc.truncated());
  EXPECT_EQ(doc.select(sel("a[href]")).size(), 10'000u);
}

TEST(DocumentParse, DocumentsOnSeparateThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector never reallocates under them. Each thread writes
  // its own slot, and the slots are read after all joins.
  std::vector<std::size_t> counts(4);
  for (std::size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([t, &counts] {
      for (int round = 0; round < 20; ++round) {
        // The paragraph count differs per thread, 200 to 203, so a result mixed up between
        // documents would show.
        Document doc = Document::parse(repeat("<p><a href=x>y</a></p>", 200 + t));
        counts[t] = doc.select(sel("p > a[href]")).size();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < counts.size(); ++t) EXPECT_EQ(counts[t], 200 + t);
}

TEST(DocumentParse, MovedDocumentKeepsItsNodes) {
  Document doc = Document::parse("<p>x</p>");
  const Element p = first(doc, "p");
  Document moved = std::move(doc);
  // An Element obtained before the move must remain valid and still equal the node found through
  // the new owner.
  EXPECT_EQ(p.text(), "x");
  EXPECT_EQ(moved.select(sel("p")).front(), p);
}

// Pages that exercise the parser's shared state: formatting markers (cells, templates,
// objects), the adoption of misnested formatting, foreign content, tables, and a stop at a limit.
const std::vector<std::string>& varied_pages() {
  static const std::vector<std::string> pages = {
      "<!DOCTYPE html><title>T</title><p>a<b>b<i>c</b>d</i>e",
      "<table><tr><td><b>x<td><i>y</table><a href=/1>z<a href=/2>w",
      "<template><b><p>t</template><object><i>o</object><marquee><u>m</marquee>",
      "<svg><foreignObject><p>f</svg><math><mi>m</math><select><option>o<option>p</select>",
      "<ul><li>1<li>2</ul><dl><dt>t<dd>d</dl><pre>\n\npre</pre><textarea><b></textarea>",
      repeat("<div>", 50) + "deep",
  };
  return pages;
}

// Each page parsed alone on a thread of its own: the reference results.
std::vector<std::string> parsed_alone(const std::vector<std::string>& pages,
                                      const ParseLimits& limits) {
  std::vector<std::string> results(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Joined at once, so the pages are parsed one after another, yet none shares a thread with an
    // earlier page.
    std::thread([&, i] { results[i] = Document::parse(pages[i], limits).html(); }).join();
  }
  return results;
}

TEST(DocumentParse, DocumentsParsedInTurnOnOneThreadMatchDocumentsParsedAlone) {
  ParseLimits small;
  // Low enough to stop the page of 50 nested divs partway, so the pages parsed after it follow an
  // interrupted parse.
  small.max_tokens = 12;
  for (const ParseLimits& limits : {ParseLimits{}, small}) {
    const std::vector<std::string> expected = parsed_alone(varied_pages(), limits);
    // A new thread keeps state left by earlier tests out of the comparison. Repeating the rounds
    // also makes the first page follow the last one.
    std::thread([&] {
      for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < varied_pages().size(); ++i) {
          EXPECT_EQ(Document::parse(varied_pages()[i], limits).html(), expected[i]) << i;
        }
      }
    }).join();
  }
}

TEST(DocumentParse, DocumentsAliveTogetherStayIndependent) {
  const std::vector<std::string> expected = parsed_alone(varied_pages(), {});
  std::vector<std::pair<std::size_t, Document>> docs;
  // Two rounds keep two documents of each page alive at once, twelve in total.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < varied_pages().size(); ++i) {
      docs.emplace_back(i, Document::parse(varied_pages()[i]));
    }
  }
  // Destroyed out of the order of creation, checking the survivors after each destruction.
  while (!docs.empty()) {
    for (const auto& [page, doc] : docs) EXPECT_EQ(doc.html(), expected[page]) << page;
    // With twelve documents this removes index 6, then index 5 of eleven, and so on. Erasing moves
    // the later documents down one place, so survivors are checked after being moved as well. Half
    // the size is always a valid index while the vector is not empty.
    docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(docs.size() / 2));
  }
}

TEST(DocumentParse, DocumentOutlivesTheThreadThatParsedIt) {
  std::optional<Document> doc;
  // The parsing thread has ended before the document is read, and the document is then destroyed
  // on this thread. The parse that follows checks that this thread can still parse afterwards.
  std::thread([&doc] { doc.emplace(Document::parse("<p><b>kept</b></p>")); }).join();
  EXPECT_EQ(first(*doc, "p > b").text(), "kept");
  doc.reset();
  EXPECT_EQ(Document::parse("<p><b>next</b></p>").select(sel("p > b")).size(), 1u);
}

}  // namespace
}  // namespace tarvelin::base::html
