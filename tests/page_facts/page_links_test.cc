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

std::optional<std::string> href_of(const Url* url) {
  if (url == nullptr) return std::nullopt;
  return std::string(url->href());
}

std::optional<std::string> href_of(const std::optional<Url>& url) {
  return url ? href_of(&*url) : std::nullopt;
}

// One parse may serve both readings only where the parser would not consult the base: the
// texts here are the ones where it does, or nearly does.
TEST(UrlReading, ReadsAsTheParserDoesOnItsOwnAndAgainstTheBase) {
  const char* bases[] = {"https://example.com/dir/page.html", "http://example.com/a/b",
                         "file:///srv/docs/index.html", "foo://host/path"};
  const char* texts[] = {"https://other.org/x?q=1#f",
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
                         "x y"};
  for (const char* base_text : bases) {
    const Url base = *Url::parse(base_text);
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(base_text) + " <- [" + text + "]");
      const UrlReading reading(text, base);
      EXPECT_EQ(href_of(reading.absolute()), href_of(Url::parse(text)));
      EXPECT_EQ(href_of(reading.resolved()), href_of(base.join(text)));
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
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const LinkReference& reference = links.references()[i];
    EXPECT_EQ(reference.kind(), expected[i].kind);
    EXPECT_EQ(reference.written(), expected[i].written);
    EXPECT_EQ(reference.cleaned(), expected[i].cleaned);
    EXPECT_EQ(href_of(reference.url().resolved()), expected[i].resolved);
    EXPECT_EQ(href_of(reference.written_url().resolved()), expected[i].written_resolved);
  }
}

TEST(PageLinks, AreReadOncePerPageUrl) {
  const Document document = Document::parse("<a href='x'>x</a>");
  const PageFacts facts(document);
  const Url first = *Url::parse("https://example.com/");
  const PageLinks& links = facts.links(first);
  EXPECT_EQ(&facts.links(first), &links);
  const Url second = *Url::parse("https://example.org/dir/");
  EXPECT_EQ(href_of(facts.links(second).references().at(0).url().resolved()),
            "https://example.org/dir/x");
}

}  // namespace
}  // namespace tarvelin
