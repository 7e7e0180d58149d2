// Parsed HTML documents: the HTML5 tree of a page, built by Modest's myhtml parser.
//
// Parsing never fails: text that is not UTF-8 is converted lossily first, and a malformed page
// gives the tree that the HTML5 parsing algorithm builds from it. The parser runs with
// scripting disabled, so the content of <noscript> is parsed as markup.
//
// Bounded work. myhtml's tree builder costs time in proportion to the depth of the open
// elements for each token (so a page of nested elements is quadratic) and keeps about 200
// bytes per token. The input is fed in chunks and parsing stops after the chunk in which a
// ParseLimits bound is crossed; the tree keeps everything parsed up to there, with the open
// elements closed as at the end of input, and truncated() reports it.
//
// A Document is movable, not copyable; it and the nodes taken from it belong to one thread at
// a time. Separate documents may be parsed and queried on separate threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/element.h"
#include "base/html/node.h"
#include "base/html/selector.h"

namespace tarvelin::base::html {

struct ParseLimits {
  // Open elements (the nesting depth). Browsers stop nesting far earlier (Blink at 512), and
  // real pages stay below 100.
  std::size_t max_depth = 4096;
  // Tokens (tags, text runs, comments). A 10 MiB page of ordinary markup has about 800,000.
  std::size_t max_tokens = 1'000'000;
  // The sum over all tokens of the open elements and the active formatting elements that the
  // tree builder may scan for each; ordinary pages need about 10 per token. 50 million is a
  // few tenths of a second of work.
  std::uint64_t max_work = 50'000'000;
};

class Document {
 public:
  static Document parse(std::string_view html, const ParseLimits& limits = {});

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // The document node: the parent of the doctype, of top-level comments and of <html>.
  Node root() const noexcept;
  // The <html> element (the parser always creates one).
  std::optional<Element> document_element() const noexcept;

  // The elements of the whole document that match, in document order.
  std::vector<Element> select(const Selector& selector) const;
  std::optional<Element> select_first(const Selector& selector) const;

  // The whole document serialised back to HTML: doctype, comments and the <html> element.
  std::string html() const;
  // The length of html() in bytes, counted without building the text.
  std::size_t html_size() const;

  // True when parsing stopped at a limit and the tree holds only the part before it.
  bool truncated() const noexcept { return truncated_; }

 private:
  struct Handles;
  Document(std::unique_ptr<Handles> handles, bool truncated) noexcept;

  std::unique_ptr<Handles> handles_;
  bool truncated_ = false;
};

}  // namespace tarvelin::base::html
