// Type selectors match by myhtml's tag ids; these tests hold them to the names the elements
// report, for every tag that myhtml knows by itself and for names it learns from a page.
#include <myhtml/tag.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/html/selector.h"

namespace tarvelin::base::html {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The built-in tag names that a type selector can spell.
std::vector<std::string> builtin_tag_names() {
  std::vector<std::string> names;
  for (std::size_t id = 0; id < MyHTML_TAG_LAST_ENTRY; ++id) {
    const myhtml_tag_context_t* tag = myhtml_tag_static_get_by_id(id);
    if (tag == nullptr || tag->name == nullptr || tag->name_length == 0) continue;
    const std::string name(tag->name, tag->name_length);
    if (std::isalpha(static_cast<unsigned char>(name[0]))) names.push_back(name);
  }
  return names;
}

// What the type selector `name` must find: the elements whose reported name is `name`, compared
// ASCII-case-insensitively on HTML elements and exactly on others.
std::size_t elements_named(const Document& document, std::string_view name) {
  static const Selector& any = Selector::builtin("*");
  std::size_t count = 0;
  for (const Element& element : document.select(any)) {
    if (element.is_html() ? element.name() == lower(name) : element.name() == name) ++count;
  }
  return count;
}

void expect_type_selectors_agree(const Document& document, const std::vector<std::string>& names,
                                 std::string_view page) {
  for (const std::string& name : names) {
    for (const std::string& spelled : {name, upper(name)}) {
      const std::optional<Selector> selector = Selector::parse(spelled);
      ASSERT_TRUE(selector) << spelled;
      EXPECT_EQ(document.select(*selector).size(), elements_named(document, spelled))
          << spelled << " in " << page;
    }
  }
}

TEST(TypeSelectorTest, EveryBuiltinTagMatchesByItsName) {
  const std::vector<std::string> names = builtin_tag_names();
  ASSERT_GT(names.size(), 100u);
  for (const std::string& name : names) {
    // One page per tag: some (plaintext, frameset, template) change how the rest parses.
    const std::string page = "<div><" + name + " class=x></" + name + "><p>after</p></div>" +
                             "<svg><" + name + "/></svg><math><" + name + "/></math>";
    const Document document = Document::parse(page);
    expect_type_selectors_agree(document, {name, "div", "p", "svg"}, page);
  }
}

TEST(TypeSelectorTest, NamesThePageBringsMatchByName) {
  const std::string page =
      "<my-widget></my-widget><x-Y></x-Y><blink></blink><DIV2></DIV2>"
      "<svg><foreignObject><p>in</p></foreignObject><clipPath/><linearGradient/><Circle/>"
      "<my-widget/></svg><math><mi>x</mi><annotation-xml/></math>";
  const Document document = Document::parse(page);
  expect_type_selectors_agree(document,
                              {"my-widget", "x-y", "blink", "div2", "foreignObject", "clipPath",
                               "clippath", "linearGradient", "Circle", "circle", "mi",
                               "annotation-xml", "p", "svg", "math", "nosuchtag"},
                              page);
}

// A list, parsed or joined from single selectors, skips the alternatives whose subject names
// another tag than the element's: it must still find exactly what its alternatives find one by one.
TEST(TypeSelectorTest, ListFindsWhatItsAlternativesFind) {
  const Document document = Document::parse(
      "<div class=x><p class=y>t</p><span id=s><em>e</em></span><my-tag class=x></my-tag></div>"
      "<svg><foreignObject><p>in</p></foreignObject><clipPath class=x/></svg>");
  const std::vector<std::vector<std::string>> lists = {
      {"p", ".x"},
      {"svg p", "*"},
      {"div > span", "[class]", "em"},
      {"foreignObject", "clipPath", "CLIPPATH"},
      {"my-tag", "span em", "#s"},
      {"h1", "h2", ":not(p)"},
      {"span > p", "em p", "p.z", "P.y", "div p"},
      {"clipPath.z", "svg clipPath", "em.x", "span#s em"},
  };
  static const Selector& any = Selector::builtin("*");
  for (const std::vector<std::string>& alternatives : lists) {
    std::string text;
    std::vector<Selector> singles;
    for (const std::string& alternative : alternatives) {
      text += (text.empty() ? "" : ", ") + alternative;
      singles.push_back(*Selector::parse(alternative));
    }
    const Selector list = *Selector::parse(text);
    const Selector joined = Selector::any_of(singles);
    EXPECT_EQ(joined.text(), text);
    for (const Element& element : document.select(any)) {
      bool expected = false;
      for (const Selector& single : singles) expected = expected || element.matches(single);
      EXPECT_EQ(element.matches(list), expected) << text << " on " << element.name();
      EXPECT_EQ(element.matches(joined), expected) << text << " on " << element.name();
    }
  }
  EXPECT_TRUE(document.select(Selector::any_of({})).empty());
}

}  // namespace
}  // namespace tarvelin::base::html
