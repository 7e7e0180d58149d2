// The sessions sidebar's row texts, its active row and the rename rule.
#include "core/session_rows.h"

#include <gtest/gtest.h>

namespace tarvelin::gui {
namespace {

// Each case fills a fresh record and compares the three texts; only the start URL and the update
// time vary, since an empty one must give way to its placeholder.
TEST(SessionRowsTest, RowTextsShowStoredValuesOrTheirPlaceholders) {
  struct Case {
    std::string start_url;
    std::string updated_at;
    SessionRowTexts expected;
  };
  // "yesterday" is no time stamp, yet it must come out as "Updated yesterday": the stored text is
  // shown as it is, not parsed.
  for (const Case& c : {
           Case{"", "", {"Shop", "No analysis started", "Just created"}},
           Case{"https://shop.test/",
                "2026-01-02T03:04:05",
                {"Shop", "https://shop.test/", "Updated 2026-01-02T03:04:05"}},
           Case{"", "yesterday", {"Shop", "No analysis started", "Updated yesterday"}},
       }) {
    SessionRecord record;
    record.displayName = "Shop";
    record.startUrl = c.start_url;
    record.updatedAt = c.updated_at;
    const SessionRowTexts texts = SessionRowTextsOf(record);
    EXPECT_EQ(texts.title, c.expected.title);
    EXPECT_EQ(texts.detail, c.expected.detail);
    EXPECT_EQ(texts.updated, c.expected.updated);
  }
}

TEST(SessionRowsTest, TheActiveRowIsTheFirstExactIdMatch) {
  const auto with_id = [](std::string id) {
    SessionRecord record;
    record.id = std::move(id);
    return record;
  };
  // The id "b" stands at rows 1 and 2, so the expected 1 proves that the first match wins.
  const std::vector<SessionRecord> sessions = {with_id("a"), with_id("b"), with_id("b")};
  EXPECT_EQ(ActiveSessionRow(sessions, "b"), 1);
  EXPECT_EQ(ActiveSessionRow(sessions, "B"), std::nullopt);
  EXPECT_EQ(ActiveSessionRow(sessions, ""), std::nullopt);
  // With no sessions there is no row to mark, not even row 0.
  EXPECT_EQ(ActiveSessionRow({}, "a"), std::nullopt);
}

TEST(SessionRowsTest, OnlyACommittedNewNonEmptyNameRenames) {
  struct Case {
    bool committed;
    std::string typed;
    std::optional<std::string> expected;
  };
  // The first and last cases type the same "Shop 2" over the current "Shop", so the committed flag
  // alone decides between the new name and nullopt.
  for (const Case& c : {
           Case{true, "Shop 2", "Shop 2"},
           Case{true, "shop", "shop"},    // case counts
           Case{true, " Shop", " Shop"},  // no trimming
           Case{true, "Shop", std::nullopt},
           Case{true, "", std::nullopt},
           Case{false, "Shop 2", std::nullopt},
       }) {
    EXPECT_EQ(RenamedName(c.committed, c.typed, "Shop"), c.expected) << c.typed;
  }
}

}  // namespace
}  // namespace tarvelin::gui
