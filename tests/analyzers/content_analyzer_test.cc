/*
 * Checks a page's content issues from the ground up: the main text first, then sentences,
 * syllables and the reading score, then the issues built on them, and last the whole analyzer run.
 * Small helpers build texts with an exact word count and pick out the messages of one key, so a
 * case can look at one check while others report on the same page. Messages are compared in full,
 * so a change of wording or of a default limit shows up here. Many inputs sit right at a limit,
 * with one that passes beside one that is reported.
 */
#include "quarnel/analyzers/content_analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/html/selector.h"
#include "quarnel/analyzers/content_analyzer_main_text.h"
#include "quarnel/analyzers/content_analyzer_readability.h"
#include "quarnel/analyzers/content_analyzer_sentences.h"
#include "quarnel/analyzers/run_on_document.h"
#include "quarnel/extraction/extraction_white_space.h"
#include "support/repeat.h"
#include "support/warning_lists.h"

namespace tarvelin {
namespace {

using base::html::Document;

using testing::repeat;

// `count` words, blank-separated, without sentence marks.
std::string words(std::size_t count, std::string_view word = "word") {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    // The blank goes only between words: words(3) is "word word word", and words(0) is empty.
    // Cases add their own closing mark.
    if (i) text += ' ';
    text += word;
  }
  return text;
}

// Keeps the order of the issues. An empty result means that nothing was reported under `key`;
// issues with other keys may still be there.
std::vector<std::string> messages_of(const std::vector<WarningOutput>& issues,
                                     std::string_view key) {
  std::vector<std::string> found;
  for (const WarningOutput& issue : issues) {
    if (issue.key == key) found.push_back(issue.message);
  }
  return found;
}

using testing::keys_of;

// Runs the checks under the default limits. The temporary document lives until the end of the full
// expression, so it outlasts the analyze_content call that reads its facts.
std::vector<WarningOutput> analyze_page(std::string_view html) {
  return analyze_content(ContentLimits{}, PageFacts(Document::parse(html)));
}

// Main text

struct MainTextCase {
  // Becomes the test's name suffix, so it must be unique in the suite and hold only letters and
  // digits.
  std::string name;
  std::string html;
  std::string text;
};

class MainText : public ::testing::TestWithParam<MainTextCase> {};

TEST_P(MainText, CollectsContentElements) {
  EXPECT_EQ(extract_main_text(PageFacts(Document::parse(GetParam().html))), GetParam().text);
}

// A blank follows an element's end, but none comes before its start: "un<b>believ</b>able" gives
// "un", "believ", " ", "able". Excluded elements leave no blank either, hence "ab" from
// "a<code>x</code>b". In the nested case the article gives its text once and the paragraph inside
// it gives the same text again, since both are content elements.
INSTANTIATE_TEST_SUITE_P(
    Pages, MainText,
    ::testing::Values(
        MainTextCase{"InlineElementsCloseWithABlank", "<p>un<b>believ</b>able</p>",
                     "unbeliev able"},
        MainTextCase{"WhiteSpaceCollapsed", "<p>\n  Hello \t<i>big</i>\n world  </p>",
                     "Hello big world"},
        MainTextCase{"OnlyContentElements", "<div>outside</div><p>inside</p><span>out</span>",
                     "inside"},
        MainTextCase{"ContentClassesAndContainers",
                     "<div class=content>a</div><div class=main-content>b</div>"
                     "<main>c</main><table><tr><th>d</th><td>e</td></tr></table>"
                     "<figure><figcaption>f</figcaption></figure><ul><li>g</li></ul>",
                     "a b c d e f g"},
        MainTextCase{"ExcludedSubtreesAddNothing",
                     "<div class=content>a<code>x</code>b <pre>y</pre> c<script>s()</script>"
                     "<style>p{}</style><noscript>n</noscript><template>t</template></div>",
                     "ab c"},
        MainTextCase{"NestedRootCountsTwice", "<article><p>One two.</p></article>",
                     "One two. One two."},
        MainTextCase{"BodyWhenNoContentElement", "<div>Just <b>a</b> div</div>", "Just a div"},
        MainTextCase{"NothingWithoutBody", "<html><frameset><frame></frameset></html>", ""},
        MainTextCase{"CommentsIgnored", "<p>a<!-- hidden -->b</p>", "ab"}),
    [](const auto& info) { return info.param.name; });

// The main text collected content element by content element, each in a walk of its own
// subtree, with the budget spent as it goes: one for each node visited, the bytes of each text.
std::string main_text_root_by_root(const Document& document, std::size_t budget) {
  const base::html::Selector roots_selector = *base::html::Selector::parse(
      "p, h1, h2, h3, h4, h5, h6, li, td, th, figcaption, article, section, main, .content, "
      ".main-content");
  const base::html::Selector excluded =
      *base::html::Selector::parse("script, style, code, pre, noscript, template");
  std::vector<base::html::Element> roots = document.select(roots_selector);
  // The body stands in only when the page has no content element at all. A frameset page has no
  // body either, which leaves the list empty and the text "".
  if (roots.empty()) {
    if (auto body = document.select_first(*base::html::Selector::parse("body"))) {
      roots.push_back(*body);
    }
  }
  std::string text;
  std::size_t left = budget;
  const auto spend = [&](std::size_t cost) {
    // Comparing before subtracting keeps the unsigned `left` from wrapping. A cost that does not
    // fit is refused whole and leaves the budget as it was.
    if (cost > left) return false;
    left -= cost;
    return true;
  };
  // Visits `node`'s subtree; false once the budget is spent.
  const auto collect = [&](const auto& self, const base::html::Node& node) -> bool {
    for (const base::html::Node child : node.children()) {
      // Charged before the node's kind is known, so comments and excluded elements cost one as
      // well.
      if (!spend(1)) return false;
      if (child.is_text()) {
        // A text that does not fit is left out entirely, never cut in the middle.
        if (!spend(child.data().size())) return false;
        text += child.data();
      } else if (const auto element = child.as_element()) {
        // Skipping here leaves the whole subtree unvisited and uncharged, and adds no blank.
        if (element->matches(excluded)) continue;
        // Once the budget runs out, the false travels up through every level, so no later sibling
        // is read.
        if (!self(self, child)) return false;
        // These blanks are not charged, so the text before collapsing can be longer than the bytes
        // paid for.
        text += ' ';
      }
    }
    return true;
  };
  // A content element inside another one is walked twice, once in its parent's subtree and once as
  // a root. Running out of budget ends the loop but keeps the text gathered so far.
  for (const base::html::Element& root : roots) {
    if (!spend(1)) break;
    // Only the root itself is tested, not its ancestors: `<code class=content>` is dropped, while
    // the `<p>` inside a `<pre>` is still collected.
    if (root.matches(excluded)) continue;
    if (!collect(collect, root)) break;
    text += ' ';
  }
  return collapse_white_space(text);
}

// Content elements nested in each other, in excluded elements and holding them, with comments:
// under every budget up to what the whole page needs, the main text is what collecting the
// content elements one by one gives.
TEST(MainText, AgreesWithCollectingEachContentElementUnderEveryBudget) {
  const std::vector<std::string> pages = {
      "<article>A <p>b<!--c--> c</p><section> d <li>e</li></section></article><p>f</p>",
      "<pre>x <p>in pre</p> y</pre><code class=content>code</code><p>after <script>s</script>"
      "z</p>",
      "<div class='main-content other'><div class=content> one <b>two</b></div> three</div>",
      "<section><section><section>deep <em>text</em></section>mid</section>out</section>",
      "<div>no content <i>elements</i> at all<!-- x --></div>",
      "<article>a<pre>b<p>c<em>d</em><li>e</li></p><code><li>f<p>g</p></li></code></pre>h"
      "<p>i<b>j</b></p> k</article><main> <p>l</p></main>",
      "<td>\xC2\xA0"
      "cell\xE2\x80\x83"
      "two </td><th></th><p> </p><main><p>p</p>m</main>",
  };
  for (const std::string& html : pages) {
    const Document document = Document::parse(html);
    const PageFacts facts(document);
    const std::string whole = main_text_root_by_root(document, kMainTextBudget);
    // Stepping the budget by one makes it run out at each kind of step in turn: at a root, at a
    // comment, at an excluded element and just short of a text's last byte.
    for (std::size_t budget = 0; budget <= 2 * html.size() + 20; ++budget) {
      EXPECT_EQ(extract_main_text(facts, budget), main_text_root_by_root(document, budget))
          << html << " within " << budget;
    }
    // Without a budget argument the result must be the one for kMainTextBudget.
    EXPECT_EQ(extract_main_text(facts), whole) << html;
  }
}

TEST(MainText, StopsWhenTheBudgetIsSpent) {
  // Each nested section collects the text of all sections inside it: without a bound this
  // page would give about 2,000 x 2,000 / 2 copies of its text.
  std::string html;
  // The sections are never closed, so each one becomes a child of the one before it.
  for (int i = 0; i < 2000; ++i) html += "<section>" + repeat("x", 500) + " ";
  const Document document = Document::parse(html);
  // Had the parser cut the page short, the size bounds below would say nothing about the budget.
  ASSERT_FALSE(document.truncated());
  const std::string text = extract_main_text(PageFacts(document));
  EXPECT_LE(text.size(), kMainTextBudget);
  // The lower bound makes sure that the walk really used its budget and did not give up early with
  // little or no text.
  EXPECT_GT(text.size(), kMainTextBudget / 4);

  // Nine is just enough for the first paragraph: one for the `<p>`, one for its text node and
  // seven for the bytes of "abc def". Nothing is left to enter the second paragraph.
  const std::string small =
      extract_main_text(PageFacts(Document::parse("<p>abc def</p><p>ghi</p>")), 9);
  EXPECT_EQ(small, "abc def");
}

// Sentences

struct SentenceCase {
  std::string text;
  std::vector<std::string> sentences;
};

class Sentences : public ::testing::TestWithParam<SentenceCase> {};

// Runs the scanner to its end and also compares count_sentences, so the two cannot drift apart.
TEST_P(Sentences, MatchTheSentencePattern) {
  SentenceScanner scanner(GetParam().text);
  std::vector<std::string> found;
  while (const auto sentence = scanner.next()) found.emplace_back(*sentence);
  EXPECT_EQ(found, GetParam().sentences);
  EXPECT_EQ(count_sentences(GetParam().text), GetParam().sentences.size());
}

// A sentence runs up to and including its first mark and keeps its leading blank, so callers that
// need clean text must trim it. Further marks of a run belong to no sentence: "?!." gives none,
// and "..a.b" gives just "a.", as "b" has no mark after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, Sentences,
    ::testing::Values(SentenceCase{"", {}}, SentenceCase{"No marks at all", {}},
                      SentenceCase{"One. Two! Three?", {"One.", " Two!", " Three?"}},
                      SentenceCase{"Wait... what?! End", {"Wait.", " what?"}},
                      SentenceCase{"?!.", {}}, SentenceCase{"..a.b", {"a."}},
                      SentenceCase{"Caf\xC3\xA9 \xE2\x80\x94 ok.",
                                   {"Caf\xC3\xA9 \xE2\x80\x94 ok."}}));

TEST(Sentences, LongTextWithoutMarks) {
  const std::string text = repeat("lorem ipsum ", 90'000);  // about 1 MB
  EXPECT_EQ(count_sentences(text), 0u);
  const std::vector<WarningOutput> issues = analyze_page("<p>" + text + "</p>");
  // With no sentence the score is 0.0, which is below 60 and therefore reported, however many
  // words there are.
  EXPECT_EQ(
      messages_of(issues, "content.low_readability"),
      std::vector<std::string>{"Content may be difficult to read. Flesch-Kincaid score: 0.0"});
  EXPECT_TRUE(messages_of(issues, "content.short_sentence").empty());
}

// Readability

struct SyllableCase {
  std::string word;
  std::uint64_t syllables;
};

class Syllables : public ::testing::TestWithParam<SyllableCase> {};

TEST_P(Syllables, CountVowelGroups) {
  EXPECT_EQ(count_syllables(GetParam().word), GetParam().syllables);
}

// Neighbouring vowels count as one group, so "beautiful" has eau, i and u. The final e of "make"
// adds nothing, y acts as a vowel in "Yearly", and even "str" with no vowel gets 1.
INSTANTIATE_TEST_SUITE_P(Words, Syllables,
                         ::testing::Values(SyllableCase{"the", 1}, SyllableCase{"be", 1},
                                           SyllableCase{"make", 1}, SyllableCase{"queue", 1},
                                           SyllableCase{"rhythm", 1}, SyllableCase{"area", 2},
                                           SyllableCase{"beautiful", 3}, SyllableCase{"MAKE", 1},
                                           SyllableCase{"Yearly", 2}, SyllableCase{"str", 1}));

TEST(Readability, FleschScore) {
  // One sentence of three words with one syllable each: 206.835 - 1.015 * 3 - 84.6 * 3 / 3 =
  // 119.19.
  EXPECT_NEAR(reading_ease("The cat sat."), 119.19, 1e-9);
  // Two sentences of two words each, 6 syllables in all: 206.835 - 1.015 * 2 - 84.6 * 6 / 4.
  EXPECT_NEAR(reading_ease("Beautiful cat. The dog!"), 77.905, 1e-9);
  EXPECT_EQ(reading_ease("no sentence mark"), 0.0);
  // The digits close a sentence but are no word, so the score falls back to 0.0 just as it does
  // without a sentence.
  EXPECT_EQ(reading_ease("... 42!"), 0.0);
  EXPECT_EQ(reading_ease(""), 0.0);
}

struct ReadabilityCase {
  std::string body;
  // Empty when the score is high enough to go unreported.
  std::vector<std::string> messages;
};

class ReadabilityIssue : public ::testing::TestWithParam<ReadabilityCase> {};

TEST_P(ReadabilityIssue, BelowSixty) {
  EXPECT_EQ(messages_of(analyze_page(GetParam().body), "content.low_readability"),
            GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ReadabilityIssue,
    ::testing::Values(
        ReadabilityCase{"<p>The cat sat.</p>", {}},
        // 206.835 - 1.015 * 2 - 84.6 * 5 / 2 = -6.695
        ReadabilityCase{"<p>Beautiful area.</p>",
                        {"Content may be difficult to read. Flesch-Kincaid score: -6.7"}},
        ReadabilityCase{"<p>Words without an end</p>",
                        {"Content may be difficult to read. Flesch-Kincaid score: 0.0"}}));

// Word count and sentences

struct TextCase {
  std::string name;
  // The word count and the sentence checks read `main_text`, the length check reads `paragraphs`.
  // A case may leave one of them empty, because only the issues under `key` are compared.
  std::string main_text;
  std::vector<std::string> paragraphs;
  std::string key;
  std::vector<std::string> messages;
};

class TextChecks : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextChecks, Report) {
  const TextCase& c = GetParam();
  EXPECT_EQ(messages_of(check_content_text(ContentLimits{}, c.main_text, c.paragraphs), c.key),
            c.messages);
}

// Six opening words and 145 more make 151, one over the limit of 150.
const std::string kLongParagraph = "Opening words of a long paragraph " + words(145) + ".";
// The é takes the 50th and 51st bytes, so a snippet of 50 bytes would split it; the expected
// snippet drops it and keeps the 49 letters. The first token ends in é and does not count as a
// word, which is why the message says 151 and not 152.
const std::string kCutParagraph = repeat("a", 49) + "\xC3\xA9 " + words(151);

INSTANTIATE_TEST_SUITE_P(
    Texts, TextChecks,
    ::testing::Values(
        TextCase{"ThreeHundredWords", words(300) + ".", {}, "content.too_short", {}},
        TextCase{"TwoHundredNinetyNineWords",
                 words(299) + ".",
                 {},
                 "content.too_short",
                 {"Content is too short: 299 words (minimum recommended: 300)"}},
        TextCase{"ShortSentence",
                 "Click here now.",
                 {},
                 "content.short_sentence",
                 {"Found very short sentence: 'Click here now.' (3 words)"}},
        TextCase{"LeadingBlankNotReported",
                 "This sentence has five words. Go there!",
                 {},
                 "content.short_sentence",
                 {"Found very short sentence: 'Go there!' (2 words)"}},
        TextCase{"OneWordAndFiveWords",
                 "Yes! This one has five words.",
                 {},
                 "content.short_sentence",
                 {}},
        TextCase{"DomainEndings",
                 "Find us on github. Visit www. Mail me at home.com. Read it now.",
                 {},
                 "content.short_sentence",
                 // "home.com." splits into "Mail me at home." and "com.".
                 {"Found very short sentence: 'Mail me at home.' (4 words)",
                  "Found very short sentence: 'Read it now.' (3 words)"}},
        TextCase{"DomainEndingsCompareCase",
                 "Visit WWW.",
                 {},
                 "content.short_sentence",
                 {"Found very short sentence: 'Visit WWW.' (2 words)"}},
        TextCase{"OneHundredFiftyWordParagraph", "", {words(150)}, "content.long_paragraph", {}},
        TextCase{"LongParagraphInTheFewestBytes",
                 "",
                 {words(150, "a"), words(151, "a")},
                 "content.long_paragraph",
                 {"Found very long paragraph with 151 words (max recommended: 150). Snippet: \"" +
                  words(25, "a") + "...\""}},
        TextCase{"LongParagraph",
                 "",
                 {"short one", kLongParagraph},
                 "content.long_paragraph",
                 {"Found very long paragraph with 151 words (max recommended: 150). Snippet: "
                  "\"Opening words of a long paragraph word word word w...\""}},
        TextCase{"SnippetCutAtCharacter",
                 "",
                 {kCutParagraph},
                 "content.long_paragraph",
                 {"Found very long paragraph with 151 words (max recommended: 150). Snippet: "
                  "\"" +
                  repeat("a", 49) + "...\""}}),
    [](const auto& info) { return info.param.name; });

// "a b" is the shortest text that holds two words, so it must be reported although it has only
// three bytes. The last paragraph is longer but must not be read as "a" and "b" with a break at
// the é. The dots follow the snippet even when nothing was cut off.
TEST(TextChecks, ParagraphLimitCountsEvenTheShortestWords) {
  ContentLimits limits;
  limits.max_paragraph_words = 1;
  EXPECT_EQ(
      messages_of(check_content_text(limits, "",
                                     {"a", "ab", "a b",
                                      "a\xC3\xA9"
                                      "b"}),
                  "content.long_paragraph"),
      std::vector<std::string>{
          "Found very long paragraph with 2 words (max recommended: 1). Snippet: \"a b...\""});
}

TEST(TextChecks, CheckableSentences) {
  EXPECT_TRUE(is_checkable_sentence(" Two words."));
  EXPECT_FALSE(is_checkable_sentence("Yes!"));
  // Three words would be enough to check; the ending rules this one out, even with a blank after
  // the dot.
  EXPECT_FALSE(is_checkable_sentence("Built on kestrane. "));
  // Only the endings with a dot can end a sentence: ".io" never matches.
  EXPECT_TRUE(is_checkable_sentence("Try example.io."));
}

// Density

TEST(Density, MainTextBytesOverSerialisedHtml) {
  // The serialisation adds the html, head and body elements: 46 bytes around one paragraph.
  const Document bare = Document::parse("<p>x</p>");
  // The sizes worked out below rest on this exact serialisation, so the test stops here if it
  // changes.
  ASSERT_EQ(bare.html(), "<html><head></head><body><p>x</p></body></html>");

  const auto density = [](std::size_t text_bytes, std::size_t comment_bytes) {
    const std::string html =
        "<p>" + repeat("x", text_bytes) + "</p><!--" + repeat("c", comment_bytes) + "-->";
    const Document document = Document::parse(html);
    // The 46 bytes of elements and the 7 of the comment's own marks make 53. The comment adds to
    // the page's size but not to its main text, so it sets the ratio freely: 250 / (250 + 697 +
    // 53) is 25.0%.
    EXPECT_EQ(document.html().size(), text_bytes + comment_bytes + 53);
    return messages_of(analyze_content(ContentLimits{}, PageFacts(document)),
                       "content.low_density");
  };
  EXPECT_EQ(
      density(250, 697),
      std::vector<std::string>{"Low content-to-HTML ratio: 25.0% (minimum recommended: 30.0%)"});
  // 27 / (27 + 10 + 53) is 27 / 90, and a ratio equal to the minimum is not reported. One byte of
  // text less gives 26 / 89, about 29.2%.
  EXPECT_TRUE(density(27, 10).empty());  // exactly 0.3
  EXPECT_EQ(density(26, 10), std::vector<std::string>{
                                 "Low content-to-HTML ratio: 29.2% (minimum recommended: 30.0%)"});
}

// Paragraphs

TEST(Paragraphs, DuplicatesNameFirstPositionAndCopy) {
  // One byte over the length that is still ignored: the 100-byte text repeats at positions 2 and 5
  // without an issue.
  const std::string long_text = repeat("x", 101);
  const std::string limit_text = repeat("y", 100);
  const std::vector<std::string> paragraphs = {long_text, limit_text, "short",
                                               long_text, limit_text, long_text};
  EXPECT_EQ(keys_of(check_duplicate_paragraphs(paragraphs)).size(), 2u);
  // Positions count from 1, and each later copy is paired with the first one, so there is no issue
  // for 4 and 6.
  EXPECT_EQ(messages_of(check_duplicate_paragraphs(paragraphs), "content.duplicate"),
            (std::vector<std::string>{
                "Duplicate content found: Same paragraph appears at positions 1 and 4",
                "Duplicate content found: Same paragraph appears at positions 1 and 6"}));
}

TEST(Paragraphs, AreTheBlockElementsOfThePage) {
  // One article with two equal paragraphs of 100 words each: the main text holds 400 words in
  // one run, but the page has two paragraphs within the length limit that repeat each other.
  const std::string paragraph = "Opening " + words(99) + ".";
  const std::vector<WarningOutput> issues =
      analyze_page("<article><p>" + paragraph + "</p><p>" + paragraph + "</p></article>");
  // Taken as one paragraph, the article's 200 words would exceed the limit of 150.
  EXPECT_TRUE(messages_of(issues, "content.long_paragraph").empty());
  // The article gives 200 words and its paragraphs give them again; counted once, they would fall
  // short of 300.
  EXPECT_TRUE(messages_of(issues, "content.too_short").empty());
  EXPECT_EQ(messages_of(issues, "content.duplicate"),
            std::vector<std::string>{
                "Duplicate content found: Same paragraph appears at positions 1 and 2"});
}

// Whole analyzer

TEST(ContentAnalyzer, EmptyPage) {
  const std::vector<WarningOutput> issues = analyze_page("<html><body></body></html>");
  std::vector<std::string> messages;
  for (const WarningOutput& issue : issues) messages.push_back(issue.message);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Content is too short: 0 words (minimum recommended: 300)",
                          "Low content-to-HTML ratio: 0.0% (minimum recommended: 30.0%)",
                          "Content may be difficult to read. Flesch-Kincaid score: 0.0"}));
  // The first issue is the word count's, as the order above shows.
  EXPECT_EQ(issues[0].severity, Severity::kLow);
  EXPECT_TRUE(issues[0].link.has_value());
}

TEST(ContentAnalyzer, IssuesInCheckOrder) {
  // At 209 bytes this is long enough for the duplicate check, and its two copies raise the total
  // to only 196 words, still under 300.
  const std::string repeated = "Repeated " + words(20, "beautiful") + ".";
  // The script counts towards the page's size but not its main text: about 1,950 of some 7,500
  // bytes, or 26%, is below the 30% minimum. Each of the other parts sets off a check of its own.
  const std::string html = "<script>" + repeat("var a = 1; ", 500) + "</script>" +
                           "<p>Click here now.</p><p>" + words(151, "beautiful") + ".</p><li>" +
                           repeated + "</li><li>" + repeated + "</li>";
  ContentAnalyzer analyzer;
  Analyzer& check = analyzer;
  const AnalyzerResult result =
      run_on_document(check, Document::parse(html), *base::Url::parse("https://example.com/"));
  // std::get below throws if the result holds anything else, so the test must stop here first.
  ASSERT_TRUE(std::holds_alternative<std::vector<WarningOutput>>(result));
  EXPECT_EQ(keys_of(std::get<std::vector<WarningOutput>>(result)),
            (std::vector<std::string>{"content.too_short", "content.short_sentence",
                                      "content.long_paragraph", "content.low_density",
                                      "content.low_readability", "content.duplicate"}));
}

// The page has five words in sentences of three and two, which meets the lowered minimums; the
// score of about 119.7 is no issue either. Only the paragraph, with five words against a maximum
// of two, is reported. Under the default limits the word count and both sentences would be
// reported instead.
TEST(ContentAnalyzer, UsesItsLimits) {
  ContentLimits limits;
  limits.min_word_count = 3;
  limits.min_text_ratio = 0.0;
  limits.min_sentence_words = 2;
  limits.max_paragraph_words = 2;
  const std::vector<WarningOutput> issues =
      analyze_content(limits, PageFacts(Document::parse("<p>The cat sat. Go now.</p>")));
  EXPECT_EQ(keys_of(issues), std::vector<std::string>{"content.long_paragraph"});
}

}  // namespace
}  // namespace tarvelin
