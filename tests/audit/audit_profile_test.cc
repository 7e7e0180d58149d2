/*
 * Checks how text, numeric codes and category sets map onto audit profiles. The first
 * parameterised suite feeds names to the parser, and the round-trip test ties each code to its
 * name and back. The second suite builds a filter per profile and compares its list of enabled ids
 * with its per-id answer, so the two views can't drift apart. The last tests pass explicit enabled
 * and disabled sets to the filter and pin which of them wins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/audit/audit_profile.h"
#include "quarnel/audit/category_filter.h"

namespace tarvelin {
namespace {

struct ParseCase {
  std::string text;
  // nullopt means the text must be refused, not mapped to some fallback profile.
  std::optional<AuditProfile> profile;
};

class ParseAuditProfile : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAuditProfile, NormalisesCaseAndSeparators) {
  EXPECT_EQ(parse_audit_profile(GetParam().text), GetParam().profile) << GetParam().text;
}

// Case, spaces, hyphens, underscores and punctuation don't count, so " custom! " matches custom,
// while "---" has nothing left to match and is refused. Digits and extra letters do count: "full1"
// and "quickscans" fail although each starts with an accepted name.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseAuditProfile,
    ::testing::Values(
        ParseCase{"full", AuditProfile::kFull}, ParseCase{"FULL", AuditProfile::kFull},
        ParseCase{"critical", AuditProfile::kCritical},
        ParseCase{"Critical-Only", AuditProfile::kCritical},
        ParseCase{"critical_only", AuditProfile::kCritical}, ParseCase{"core", AuditProfile::kCore},
        ParseCase{"Core Optimization", AuditProfile::kCore},
        ParseCase{"standard", AuditProfile::kStandard},
        ParseCase{"standard-audit", AuditProfile::kStandard},
        ParseCase{"quick", AuditProfile::kQuick}, ParseCase{"QUICK scan", AuditProfile::kQuick},
        ParseCase{"Quick-Scan", AuditProfile::kQuick},
        ParseCase{" custom! ", AuditProfile::kCustom},
        // Full Unicode lower-casing: a capital Kelvin sign lower-cases to k.
        ParseCase{"QUIC\u212A", AuditProfile::kQuick}, ParseCase{"", std::nullopt},
        ParseCase{"---", std::nullopt}, ParseCase{"everything", std::nullopt},
        ParseCase{"all", std::nullopt}, ParseCase{"default", std::nullopt},
        ParseCase{"fast", std::nullopt}, ParseCase{"full1", std::nullopt},
        ParseCase{"quickscans", std::nullopt}));

TEST(AuditProfileTest, CodesAndNamesRoundTrip) {
  // The position in this list is the profile's code, so reordering it or the enum breaks the test.
  // With six names the valid codes are 0 to 5, which makes 6 the first one refused below.
  const std::vector<std::string> names = {"full",     "critical", "core",
                                          "standard", "quick",    "custom"};
  for (std::uint32_t code = 0; code < names.size(); ++code) {
    const std::optional<AuditProfile> profile = audit_profile_from_code(code);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(static_cast<std::uint32_t>(*profile), code);
    EXPECT_EQ(audit_profile_name(*profile), names[code]);
    EXPECT_EQ(parse_audit_profile(names[code]), profile);
  }
  EXPECT_EQ(audit_profile_from_code(6), std::nullopt);
  EXPECT_EQ(audit_profile_from_code(UINT32_MAX), std::nullopt);
}

using Ids = std::vector<AnalyzerCategory>;

struct ProfileCase {
  AuditProfile profile;
  Ids enabled;
};

class ProfileCategories : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileCategories, EnablesExactlyItsIds) {
  const CategoryFilter filter = CategoryFilter::create(GetParam().profile);
  EXPECT_EQ(filter.enabled_categories(), GetParam().enabled);
  for (AnalyzerCategory id = 0; id < kCategoryCount; ++id) {
    const bool listed = std::find(GetParam().enabled.begin(), GetParam().enabled.end(), id) !=
                        GetParam().enabled.end();
    // int{id} makes the failing id print as a number even if the category type is character-sized.
    EXPECT_EQ(filter.is_enabled(id), listed) << "id " << int{id};
  }
}

// The quick set is not a plain run from zero like the others: it skips 2 and 5, so a filter that
// stored just an upper bound per profile would fail here.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileCategories,
    ::testing::Values(ProfileCase{AuditProfile::kFull,
                                  Ids{0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                      11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
                      ProfileCase{AuditProfile::kCritical, Ids{0, 1, 2}},
                      ProfileCase{AuditProfile::kCore, Ids{0, 1, 2, 3, 4, 5, 6}},
                      ProfileCase{AuditProfile::kStandard, Ids{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      ProfileCase{AuditProfile::kQuick, Ids{0, 1, 3, 4, 6, 7, 8}},
                      ProfileCase{AuditProfile::kCustom, Ids{}}));

TEST(CategoryFilterTest, DisabledIdsFailUnderEveryProfile) {
  CategoryFilter::CategorySet disabled;
  // Id 1 is in both sets and must end up disabled; 20 is the highest id the full profile lists.
  disabled.set(1).set(20);
  CategoryFilter::CategorySet enabled;
  enabled.set(1).set(5);
  const CategoryFilter full(AuditProfile::kFull, enabled, disabled);
  EXPECT_FALSE(full.is_enabled(1));
  EXPECT_FALSE(full.is_enabled(20));
  EXPECT_TRUE(full.is_enabled(19));

  // Custom starts from the enabled set {1, 5} and loses the disabled 1, which leaves {5}.
  const CategoryFilter custom(AuditProfile::kCustom, enabled, disabled);
  EXPECT_EQ(custom.enabled_categories(), Ids{5});
}

TEST(CategoryFilterTest, EnabledSetMattersOnlyToCustom) {
  CategoryFilter::CategorySet enabled;
  // 14 lies outside the critical profile's 0 to 2, so it could pass there only if the enabled set
  // leaked in.
  enabled.set(14);
  const CategoryFilter critical(AuditProfile::kCritical, enabled, {});
  EXPECT_FALSE(critical.is_enabled(14));
  const CategoryFilter custom(AuditProfile::kCustom, enabled, {});
  EXPECT_EQ(custom.enabled_categories(), Ids{14});
}

}  // namespace
}  // namespace tarvelin
