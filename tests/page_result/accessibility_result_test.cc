/*
 * Checks two value types of an accessibility result. The first test runs one text holder through
 * copy, move and assignment in both its forms, owning and viewing, and tells them apart by content
 * and by buffer address. The second builds violations through small helpers and compares them
 * pairwise from a table. Each helper call allocates its own shared object, so rows expected to be
 * equal hold different pointers with equal contents.
 */
#include "quarnel/page_result/accessibility_result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tarvelin {
namespace {

constexpr std::string_view kFixed = "Link contains no text or alternative text";

// A copy of its own outlives the text it was made from, through copies, moves and
// assignments; a fixed text stays a view of the same bytes.
TEST(ViolationText, OwnedCopiesOutliveTheirSourceAndFixedTextsStayViews) {
  ViolationText owned;
  {
    std::string source = "Skipped heading level: h1 to h3";
    owned = ViolationText(source);
    // Overwriting at the same length changes the characters before the string is destroyed, so a
    // text that merely viewed the source would show a row of x.
    source.assign(source.size(), 'x');
  }
  const ViolationText fixed = ViolationText::fixed(kFixed);
  ViolationText copied_owned = owned;
  ViolationText copied_fixed = fixed;
  ViolationText moved = std::move(copied_owned);
  ViolationText assigned = fixed;
  assigned = moved;  // an owned text over a fixed one
  moved = fixed;     // and back
  // Self-assignment must leave an owned text intact; the check of assigned against the heading
  // message covers this line as well as the earlier assignment.
  assigned = assigned;

  EXPECT_EQ(owned.view(), "Skipped heading level: h1 to h3");
  EXPECT_EQ(assigned.view(), "Skipped heading level: h1 to h3");
  // Equal contents at different addresses show that assignment made a second buffer instead of
  // sharing the first.
  EXPECT_NE(assigned.view().data(), owned.view().data());
  EXPECT_EQ(copied_fixed.view().data(), kFixed.data());
  EXPECT_EQ(moved.view().data(), kFixed.data());
  EXPECT_EQ(ViolationText().view(), "");
  EXPECT_EQ(ViolationText("").view(), "");
  // The explicit length keeps the NUL inside the text; built from the bare literal, the string
  // would end after "a".
  EXPECT_EQ(ViolationText(std::string("a\0b", 3)).view(), std::string_view("a\0b", 3));
  EXPECT_EQ(ViolationText(kFixed), fixed);
}

AccessibilityViolation violation(std::shared_ptr<const std::string> link,
                                 std::shared_ptr<const ViolationLocation> location) {
  return {"acc.missing_lang", "WCAG 3.1.1",        std::move(link),
          "<html>",           std::move(location), "html element missing lang attribute"};
}

std::shared_ptr<const std::string> link(const char* text) {
  return std::make_shared<const std::string>(text);
}

std::shared_ptr<const ViolationLocation> location(std::uint32_t line) {
  return std::make_shared<const ViolationLocation>(ViolationLocation{line, 2, "/html"});
}

TEST(AccessibilityViolation, ComparesLinksAndLocationsByValue) {
  struct Row {
    const char* name;
    AccessibilityViolation a;
    AccessibilityViolation b;
    bool equal;
  };
  const Row rows[] = {
      {"NeitherSet", violation(nullptr, nullptr), violation(nullptr, nullptr), true},
      {"EqualValuesApart", violation(link("https://a/"), location(1)),
       violation(link("https://a/"), location(1)), true},
      {"OtherLink", violation(link("https://a/"), nullptr), violation(link("https://b/"), nullptr),
       false},
      {"LinkAgainstNone", violation(link("https://a/"), nullptr), violation(nullptr, nullptr),
       false},
      {"EmptyLinkAgainstNone", violation(link(""), nullptr), violation(nullptr, nullptr), false},
      {"OtherLocation", violation(nullptr, location(1)), violation(nullptr, location(2)), false},
      {"LocationAgainstNone", violation(nullptr, location(1)), violation(nullptr, nullptr), false},
      {"OtherMessage",
       violation(nullptr, nullptr),
       {"acc.missing_lang", "WCAG 3.1.1", nullptr, "<html>", nullptr, "Other"},
       false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.a == row.b, row.equal) << row.name;
    // Comparing in both orders catches an operator that handles a null pointer on one side only.
    EXPECT_EQ(row.b == row.a, row.equal) << row.name;
  }
}

}  // namespace
}  // namespace tarvelin
