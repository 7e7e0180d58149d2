/*
 * Compares class selector matching with a plain string search over the same class attribute. Each
 * value is placed in a div, read back from the parsed element, and tested against each wanted name
 * by both routes.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/html/selector.h"

namespace tarvelin::base::html {
namespace {

// The class list split as first written: by searching for the separators.
bool reference_has_class(std::string_view classes, std::string_view wanted) {
  // These five characters separate classes. Vertical tab and no-break space do not, so "a\vb" is a
  // single class and ".a" must not match it.
  constexpr std::string_view kWhitespace = " \t\n\f\r";
  std::size_t pos = 0;
  while (pos < classes.size()) {
    const std::size_t start = classes.find_first_not_of(kWhitespace, pos);
    // Nothing but separators is left, as after the last class in "a  ".
    if (start == std::string_view::npos) return false;
    std::size_t end = classes.find_first_of(kWhitespace, start);
    if (end == std::string_view::npos) end = classes.size();
    // Compares the whole token, so "ab" does not satisfy "a", and case matters.
    if (classes.substr(start, end - start) == wanted) return true;
    pos = end;
  }
  return false;
}

TEST(ClassSelectorTest, AgreesWithTheSeparatorSearch) {
  const std::vector<std::string> values = {"",
                                           " ",
                                           "a",
                                           "a b",
                                           "  a\tb\nc\fd\re  ",
                                           "ab",
                                           "a-b",
                                           "A",
                                           "x\xC2\xA0"
                                           "a",
                                           "a\vb",
                                           "b a"};
  const std::vector<std::string> wanted = {"a", "b", "e", "ab", "A", "x", "a-b", "c"};
  static const Selector& any_div = Selector::builtin("div");
  for (const std::string& value : values) {
    const Document document = Document::parse("<div class=\"" + value + "\"></div>");
    const std::optional<Element> div = document.select_first(any_div);
    ASSERT_TRUE(div);
    // The reference works on the value as the parser stored it, since parsing may change
    // characters such as a carriage return.
    const std::string stored(div->attr("class").value_or(""));
    for (const std::string& name : wanted) {
      EXPECT_EQ(div->matches(*Selector::parse("." + name)), reference_has_class(stored, name))
          << "'" << value << "' ." << name;
    }
  }
}

}  // namespace
}  // namespace tarvelin::base::html
