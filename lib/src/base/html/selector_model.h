// Internal: the parsed form of a selector list, shared by the parser and the matcher.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/html/selector_tag.h"

namespace tarvelin::base::html::detail {

enum class AttributeOperator {
  exists,     // [a]
  equals,     // [a=v]
  prefix,     // [a^=v]
  substring,  // [a*=v]
};

struct AttributeTest {
  std::string name;        // as written, escapes resolved: matched on SVG and MathML elements
  std::string lower_name;  // ASCII lower case: matched on HTML elements
  AttributeOperator op = AttributeOperator::exists;
  std::string value;
  // HTML lists this attribute among those whose values selectors compare ASCII-case-
  // insensitively; the rule holds on HTML elements only.
  bool value_case_insensitive = false;
};

// A sequence of simple selectors that one element must all satisfy: "a.b#c[d]:not(e)".
struct Compound {
  std::string type_name;   // empty for "*" or no type selector
  std::string type_lower;  // ASCII lower case of type_name
  // The built-in tag ids of type_name and type_lower, or kNoBuiltinTag.
  std::size_t type_id = kNoBuiltinTag;
  std::size_t type_lower_id = kNoBuiltinTag;
  std::vector<std::string> ids;
  std::vector<std::string> classes;
  std::vector<AttributeTest> attributes;
  // Each :not(...) holds a list of compounds; the element must match none of them.
  std::vector<std::vector<Compound>> negations;
};

enum class Combinator {
  descendant,  // whitespace
  child,       // ">"
};

struct ComplexSelector {
  std::vector<Compound> compounds;      // left to right
  std::vector<Combinator> combinators;  // combinators[i] joins compounds[i] and compounds[i + 1]
};

struct SelectorList {
  std::vector<ComplexSelector> alternatives;
  SubjectIndex subjects;  // of `alternatives`
};

}  // namespace tarvelin::base::html::detail
