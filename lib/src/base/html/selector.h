// CSS selectors over parsed HTML documents, with HTML's matching rules.
//
// Supported: type selectors, "*", ".class", "#id", "[a]", "[a=v]", "[a^=v]", "[a*=v]" (values
// quoted with either quote or written as an identifier), the descendant and child combinators,
// selector lists and ":not()" of compound selectors. Anything else is refused with a reason.
//
// Matching: type and attribute names compare ASCII-case-insensitively on HTML elements and
// exactly on SVG and MathML elements. Attribute values compare exactly, except the values of
// the attributes that HTML lists as case-insensitive (type, rel, media, http-equiv, charset,
// lang, dir, method, ...), which compare ASCII-case-insensitively on HTML elements: so
// "img[loading='lazy']" does not match loading=LAZY, while "link[rel=STYLESHEET]" matches
// rel=stylesheet. Class and id selectors compare exactly. "[a^=v]" and "[a*=v]" with an empty
// value match nothing.
//
// A Selector is immutable: copies share the parsed form and may be used from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct myhtml_tree_node;

namespace tarvelin::base::html {

namespace detail {
struct SelectorList;
}

class Element;

class Selector {
 public:
  // A selector from outside (a user's content selectors, or one built from page data): absent
  // when it does not parse, with "Invalid selector '{text}': {reason}" in `error` when given.
  static std::optional<Selector> parse(std::string_view text, std::string* error = nullptr);

  // A selector fixed in the program, parsed once and kept for the life of the process. Write
  // `static const Selector& s = Selector::builtin("a[href]");`. Throws std::logic_error when
  // the text does not parse: that is a fault of the program, never of its input.
  static const Selector& builtin(std::string_view text);

  // One selector that matches what any of `selectors` matches (nothing for none), so an element
  // is tested once against a set of selectors. Its text joins theirs with ", ".
  static Selector any_of(const std::vector<Selector>& selectors);

  const std::string& text() const noexcept { return text_; }
  bool matches(const Element& element) const noexcept;

 private:
  Selector(std::string text, std::shared_ptr<const detail::SelectorList> list) noexcept;
  bool matches_node(const myhtml_tree_node* node) const noexcept;
  // The same, with the node's attribute_bits() known.
  bool matches_node(const myhtml_tree_node* node, std::uint64_t bits) const noexcept;
  friend class ElementIndex;

  std::string text_;
  std::shared_ptr<const detail::SelectorList> list_;
};

}  // namespace tarvelin::base::html
