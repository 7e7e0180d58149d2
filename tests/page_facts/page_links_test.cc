/*
 * Checks how a page's references are collected, cleaned and resolved into URLs. UrlReading is
 * tested first, against the parser and the base's own join; the PageLinks tests then use fresh
 * readings as the yardstick for the URLs a page gives back. A shared list of awkward reference
 * texts feeds both stages, the second time through HTML attributes. The last tests pin document
 * order, the effect of a base element, and when the links of a page are reused.
 */
#include "quarnel/page_facts/page_links.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin {
namespace {

using base::Url;
using base::html::Document;

// A null URL becomes nullopt, so two failed parses compare equal, and a failed check prints the
// URL text instead of a pointer.
std::optional<std::string> href_of(const Url* url) {
  if (url == nullptr) return std::nullopt;
  return std::string(url->href());
}

// Brings the optional results of parsing and joining to the same type as the pointers a reading
// returns, so the two can be compared directly.
std::optional<std::string> href_of(const std::optional<Url>& url) {
  return url ? href_of(&*url) : std::nullopt;
}

// The texts of references that the page's links are tried on: the parser's hard cases,
// references that cleaning changes, and references that climb out of or stay deep in a base.
std::vector<std::string> reference_texts() {
  // Texts may be added at any position, as the tests take their counts from the list's size. A new
  // text must come through an HTML attribute unchanged, though: a carriage return, for one, is
  // turned into a line feed by HTML parsing, and the written text would no longer match.
  std::vector<std::string> texts = {"https://other.org/x?q=1#f",
                                    "HTTPS://Other.org/X",
                                    "https:other.org/x",
                                    "https:/x",
                                    "https:\\\\other.org/x",
                                    "https:\t//other.org/x",
                                    "ht\ttps://other.org/x",
                                    "  https://other.org/x ",
                                    "http:x",
                                    "http://other.org/",
                                    "file:x",
                                    "file:///etc/hosts",
                                    "foo:bar",
                                    "foo://h/p",
                                    "mailto:a@example.com",
                                    "javascript:void(0)",
                                    "doc.html",
                                    "/root",
                                    "//cdn.example.org/s.js",
                                    "?q=2",
                                    "#top",
                                    "",
                                    "https://[bad/",
                                    "http://",
                                    "a:b:c",
                                    "x y",
                                    "../../../../up.html",
                                    "./same/../here.html#f",
                                    "\\\"quoted.html\\\"",
                                    "\"q.html\"",
                                    "a\\b\\c.html",
                                    "caf\u00e9.html?na\u00efve=1",
                                    std::string(3000, 'r') + ".html"};
  return texts;
}

// One parse may serve both readings only where the parser would not consult the base: the
// texts above are the ones where it does, or nearly does.
TEST(UrlReading, ReadsAsTheParserDoesOnItsOwnAndAgainstTheBase) {
  const char* bases[] = {"https://example.com/dir/page.html", "http://example.com/a/b",
                         "file:///srv/docs/index.html", "foo://host/path"};
  for (const char* base_text : bases) {
    const Url base = *Url::parse(base_text);
    for (const std::string& text : reference_texts()) {
      SCOPED_TRACE(std::string(base_text) + " <- [" + text + "]");
      const UrlReading reading(text, base);
      // The reading on its own must match a parse that has no base, including its failure:
      // "doc.html" gives nullopt here yet resolves against the base in the next check.
      EXPECT_EQ(href_of(reading.absolute()), href_of(Url::parse(text)));
      EXPECT_EQ(href_of(reading.resolved()), href_of(base.join(text)));
    }
  }
}

// A text written as an attribute value between double quotes.
std::string attribute(std::string_view text) {
  std::string written;
  for (const char c : text) {
    // An ampersand has to be escaped as well as the quote, or a text holding something like
    // "&amp;" would be decoded by the HTML parser and come back changed.
    if (c == '&') {
      written += "&amp;";
    } else if (c == '"') {
      written += "&quot;";
    } else {
      written += c;
    }
  }
  return written;
}

// Null is a valid outcome, for a reference that does not parse, and must then be null on both
// sides. The assertion returns from this function when only one is null, which keeps the lines
// below from dereferencing it.
void expect_same_url(const Url* kept, const Url* fresh) {
  ASSERT_EQ(kept == nullptr, fresh == nullptr);
  if (kept == nullptr) return;
  EXPECT_EQ(kept->href(), fresh->href());
  // The parts are compared besides the whole href because a URL put together again from a shared
  // base could serialize correctly and still divide its text into parts wrongly.
  EXPECT_EQ(kept->scheme(), fresh->scheme());
  EXPECT_EQ(kept->hostname(), fresh->hostname());
  EXPECT_EQ(kept->port_number(), fresh->port_number());
  EXPECT_EQ(kept->pathname(), fresh->pathname());
  EXPECT_EQ(kept->query(), fresh->query());
  EXPECT_EQ(kept->fragment(), fresh->fragment());
  EXPECT_EQ(kept->host_kind(), fresh->host_kind());
  EXPECT_EQ(kept->has_opaque_path(), fresh->has_opaque_path());
}

void expect_same_reading(const UrlReading& kept, const UrlReading& fresh) {
  expect_same_url(kept.absolute(), fresh.absolute());
  expect_same_url(kept.resolved(), fresh.resolved());
}

// The page keeps of each URL only what it does not share with the document's base; what it
// gives back is what reading the reference afresh gives, on every kind of base, a long one and
// a <base href> among them, through one reading reused from reference to reference.
TEST(PageLinks, KeptUrlsGiveBackWhatAFreshReadingGives) {
  const std::string long_path = "/" + std::string(5000, 'p') + "/";
  // The address the page is read at and the base it declares are separate, since a base element is
  // itself resolved against the page's URL. The long path appears once in each role.
  struct Page {
    std::string url;
    std::string base_element;  // the href of a <base>, if any
  };
  const Page pages[] = {{"https://example.com/dir/page.html", ""},
                        {"http://example.com/a/b", ""},
                        {"file:///srv/docs/index.html", ""},
                        {"foo://host/path", ""},
                        {"https://example.com/x?query=1#frag", ""},
                        {"https://example.com" + long_path + "page?q#f", ""},
                        {"https://example.com/dir/page.html", long_path},
                        {"https://example.com/dir/page.html", "https://cdn.example.net/s/"}};
  const std::vector<std::string> texts = reference_texts();
  for (const Page& page : pages) {
    SCOPED_TRACE(page.url.substr(0, 60) + " base " + page.base_element.substr(0, 40));
    std::string html = "<head>";
    if (!page.base_element.empty()) html += "<base href=\"" + page.base_element + "\">";
    html += "</head><body>";
    for (const std::string& text : texts) {
      // Each text is written twice, as an anchor and as an image, so the references come in pairs:
      // numbers 4 and 5 both belong to texts[2]. The count check and the i / 2 below rely on this.
      html += "<a href=\"" + attribute(text) + "\">a</a><img src=\"" + attribute(text) + "\">";
    }
    const Document document = Document::parse(html);
    const PageFacts facts(document);
    const Url page_url = *Url::parse(page.url);
    const PageLinks& links = facts.links(page_url);
    ASSERT_EQ(links.references().size(), 2 * texts.size());
    // One reading serves the whole loop on purpose: anything left in it from the previous
    // reference would show up as a difference from the fresh reading. Each result is compared
    // before the next call uses it again.
    UrlReading reading;
    for (std::size_t i = 0; i < links.references().size(); ++i) {
      const LinkReference& reference = links.references()[i];
      SCOPED_TRACE(texts[i / 2].substr(0, 60));
      EXPECT_EQ(reference.written(), texts[i / 2]);
      expect_same_reading(links.url(reference, reading),
                          UrlReading(reference.cleaned(), links.document_base()));
      // The written text is resolved apart from the cleaned one, because cleaning may strip quotes
      // or backslashes and so change the URL.
      expect_same_reading(links.written_url(reference, reading),
                          UrlReading(reference.written(), links.document_base()));
      // Absolute means that the cleaned text parses without a base, whatever it then resolves to.
      EXPECT_EQ(reference.is_absolute(), Url::parse(reference.cleaned()).has_value());
    }
  }
}

TEST(PageLinks, EveryReferenceInDocumentOrderAgainstTheBaseElement) {
  const Document document = Document::parse(
      "<head><base href='/assets/'><link rel='stylesheet' href='a.css'>"
      "<link rel='stylesheet'><link rel='icon' href='i.png'><script src='s.js'></script></head>"
      "<body><a href='x.html'>x</a><a>no href</a><img src='\\\"p.png\"'>"
      "<a href=' \"q.html\"'>q</a><script>inline()</script></body>");
  const PageFacts facts(document);
  const Url page = *Url::parse("https://example.com/dir/page.html");
  const PageLinks& links = facts.links(page);
  EXPECT_EQ(links.page_url(), page);
  EXPECT_EQ(links.document_base().href(), "https://example.com/assets/");

  struct Expected {
    ReferenceKind kind;
    std::string written;
    std::string cleaned;
    std::string resolved;
    std::string written_resolved;
  };
  // In the image's written text the leading backslash acts as a slash, so it resolves from the
  // root to "/%22p.png%22", while the cleaned "p.png" stays under "/assets/". In the last anchor
  // the leading space shields the first quote from cleaning and only the closing one goes; URL
  // parsing then drops the space, giving "%22q.html".
  const std::vector<Expected> expected = {
      {ReferenceKind::kStylesheet, "a.css", "a.css", "https://example.com/assets/a.css",
       "https://example.com/assets/a.css"},
      {ReferenceKind::kScript, "s.js", "s.js", "https://example.com/assets/s.js",
       "https://example.com/assets/s.js"},
      {ReferenceKind::kAnchor, "x.html", "x.html", "https://example.com/assets/x.html",
       "https://example.com/assets/x.html"},
      {ReferenceKind::kImage, "\\\"p.png\"", "p.png", "https://example.com/assets/p.png",
       "https://example.com/%22p.png%22"},
      {ReferenceKind::kAnchor, " \"q.html\"", " \"q.html", "https://example.com/assets/%22q.html",
       "https://example.com/assets/%22q.html%22"},
  };
  ASSERT_EQ(links.references().size(), expected.size());
  UrlReading reading;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const LinkReference& reference = links.references()[i];
    EXPECT_EQ(reference.kind(), expected[i].kind);
    EXPECT_EQ(reference.written(), expected[i].written);
    EXPECT_EQ(reference.cleaned(), expected[i].cleaned);
    EXPECT_EQ(href_of(links.url(reference, reading).resolved()), expected[i].resolved);
    EXPECT_EQ(href_of(links.written_url(reference, reading).resolved()),
              expected[i].written_resolved);
  }
}

TEST(PageLinks, AreReadOncePerPageUrl) {
  const Document document = Document::parse("<a href='x'>x</a>");
  const PageFacts facts(document);
  const Url first = *Url::parse("https://example.com/");
  const PageLinks& links = facts.links(first);
  EXPECT_EQ(&facts.links(first), &links);
  const Url second = *Url::parse("https://example.org/dir/");
  const PageLinks& again = facts.links(second);
  UrlReading reading;
  EXPECT_EQ(href_of(again.url(again.references().at(0), reading).resolved()),
            "https://example.org/dir/x");
}

}  // namespace
}  // namespace tarvelin
