/*
 * Checks how a srcset string is split into candidates and which issues its widths raise.
 * parse_srcset is tested on its own with a table of strings. The other tests call
 * check_responsive_image with the srcset, src, sizes and a small-width limit, then look at the
 * issues and at the values it kept. An absent src or sizes is passed as nullopt.
 */
#include "quarnel/analyzers/responsive_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analyzers/analyzer_run.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::keys_of;

// Leaving the width out stands for a candidate without a usable w descriptor, which is what the
// parser gives for 2x as well as for -1w.
SrcsetCandidate candidate(std::string url, std::optional<std::uint32_t> width = std::nullopt) {
  return {std::move(url), width};
}

TEST(ParseSrcset, SplitsCandidates) {
  struct Case {
    std::string srcset;
    std::vector<SrcsetCandidate> candidates;
  };
  // 4294967296 is one more than a 32-bit unsigned width can hold, so that row loses the width but
  // keeps the URL. In the parentheses row the comma ends a.jpg, whose descriptor (x gives no
  // width, and y) becomes a URL with width 600.
  const std::vector<Case> cases = {
      {"", {}},
      {" ,\t, \n", {}},
      {"a.jpg", {candidate("a.jpg")}},
      {"a.jpg 1x, b.jpg 2x", {candidate("a.jpg"), candidate("b.jpg")}},
      {"a.jpg 320w, b.jpg 640w", {candidate("a.jpg", 320), candidate("b.jpg", 640)}},
      // A comma right after a URL ends the candidate; one inside the URL belongs to it.
      {"a.jpg, b.jpg 600w", {candidate("a.jpg"), candidate("b.jpg", 600)}},
      {"a.jpg,b.jpg 600w", {candidate("a.jpg,b.jpg", 600)}},
      {"a.jpg,,, b.jpg", {candidate("a.jpg"), candidate("b.jpg")}},
      // A blank before the w still gives the width; anything else gives none.
      {"a.jpg 600 w", {candidate("a.jpg", 600)}},
      {"a.jpg 1.5w, b.jpg w, c.jpg 600w 2x, d.jpg -1w",
       {candidate("a.jpg"), candidate("b.jpg"), candidate("c.jpg"), candidate("d.jpg")}},
      {"a.jpg +600w", {candidate("a.jpg", 600)}},
      {"a.jpg 4294967296w", {candidate("a.jpg")}},
      // Parentheses get no special treatment.
      {"a.jpg (x, y) 600w", {candidate("a.jpg"), candidate("y)", 600)}},
      // Unicode white space separates like a blank.
      {"a.jpg\u00a0600w,\u2003b.jpg", {candidate("a.jpg", 600), candidate("b.jpg")}},
  };
  for (const Case& c : cases) {
    // All rows run in one test, so the srcset is streamed to show which row failed.
    EXPECT_THAT(parse_srcset(c.srcset), ElementsAreArray(c.candidates)) << c.srcset;
  }
}

struct CheckCase {
  std::string name;
  std::string srcset;
  // Absent and empty differ: 320w with 640w raises mobile.srcset_missing_sizes when this is
  // nullopt and nothing when it is an empty string.
  std::optional<std::string> sizes;
  std::vector<std::string> keys;
};

class ResponsiveImageChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ResponsiveImageChecks, ReportTheExpectedIssues) {
  const CheckCase& c = GetParam();
  // The view points into the row's string, which outlives the call. An absent value must stay
  // nullopt, since an empty view would count as a sizes attribute.
  const std::optional<std::string_view> sizes =
      c.sizes ? std::optional<std::string_view>(*c.sizes) : std::nullopt;
  const ResponsiveImage image = check_responsive_image(c.srcset, "img.jpg", sizes, 480);
  EXPECT_THAT(keys_of(image.issues), ElementsAreArray(c.keys));
}

// Ratios are taken between neighbours after sorting by width: RatioAboveTwo lists 1000 before 320
// and gives 3.125. Both ends of the range 1.2 to 2.0 pass, so 440/400 = 1.1 is reported and
// 480/400 = 1.2 is not. A single width needs no sizes, as OneVariantAt480 shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponsiveImageChecks,
    ::testing::Values(
        CheckCase{"OnlySeparators", " , ", std::nullopt, {"mobile.srcset_empty"}},
        CheckCase{"NoDescriptor", "a.jpg", std::nullopt, {}},
        CheckCase{"Densities", "a.jpg 1x, b.jpg 2x", std::nullopt, {}},
        CheckCase{"OneLargeVariant", "a.jpg 800w", std::nullopt, {"mobile.srcset_missing_small"}},
        // 480 is small enough.
        CheckCase{"OneVariantAt480", "a.jpg 480w", std::nullopt, {}},
        // Both ratios are exactly 2.0.
        CheckCase{"DoublingWithoutSizes",
                  "a.jpg 320w, b.jpg 640w, c.jpg 1280w",
                  std::nullopt,
                  {"mobile.srcset_missing_sizes"}},
        CheckCase{"DoublingWithSizes", "a.jpg 320w, b.jpg 640w, c.jpg 1280w", "100vw", {}},
        CheckCase{"EmptySizesCounts", "a.jpg 320w, b.jpg 640w", "", {}},
        CheckCase{"RatioAboveTwo", "b.jpg 1000w, a.jpg 320w", "100vw", {"mobile.srcset_scaling"}},
        CheckCase{
            "RatioBelowOnePointTwo", "a.jpg 400w, b.jpg 440w", "100vw", {"mobile.srcset_scaling"}},
        CheckCase{"RatioOfExactlyOnePointTwo", "a.jpg 400w, b.jpg 480w", "100vw", {}},
        // Sorted 320, 640, 640: the equal pair fires once.
        CheckCase{"EqualWidths",
                  "a.jpg 640w, b.jpg 320w, c.jpg 640w",
                  "100vw",
                  {"mobile.srcset_scaling"}},
        // 0 then a larger width is an infinite ratio; two zeros give no number.
        CheckCase{"ZeroThenLarger", "a.jpg 0w, b.jpg 320w", "100vw", {"mobile.srcset_scaling"}},
        CheckCase{"TwoZeros", "a.jpg 0w, b.jpg 0w", "100vw", {}},
        CheckCase{"EveryIssue",
                  "a.jpg 600w, b.jpg 2000w",
                  std::nullopt,
                  {"mobile.srcset_missing_small", "mobile.srcset_scaling",
                   "mobile.srcset_missing_sizes"}}),
    [](const auto& info) { return info.param.name; });

TEST(CheckResponsiveImage, KeepsWhatItRead) {
  // Backslashes and quotes around the srcset and src are stripped, or the first variant and src
  // would not compare equal below.
  const ResponsiveImage image = check_responsive_image(R"(\"a.jpg 320w, b.jpg 1x, c.jpg 640w)",
                                                       R"("\"pic.jpg\"")", std::nullopt, 480);
  EXPECT_EQ(image.src, "pic.jpg");
  // The count includes b.jpg 1x, but variants keeps only the candidates that have a width.
  EXPECT_EQ(image.candidate_count, 3u);
  EXPECT_THAT(image.variants, ElementsAre(ImageVariant{"a.jpg", 320}, ImageVariant{"c.jpg", 640}));
  EXPECT_FALSE(image.sizes);
  EXPECT_THAT(testing::messages_of(image.issues),
              ElementsAre("Missing sizes attribute for responsive images: pic.jpg"));
}

// A source element usually has no src: the message ends with the colon and a blank.
TEST(CheckResponsiveImage, SourceWithoutSrc) {
  const ResponsiveImage image =
      check_responsive_image("a.jpg 320w, b.jpg 640w", std::nullopt, std::nullopt, 480);
  EXPECT_EQ(image.src, "");
  EXPECT_THAT(testing::messages_of(image.issues),
              ElementsAre("Missing sizes attribute for responsive images: "));
  EXPECT_THAT(check_responsive_image("", std::nullopt, "", 480).variants, IsEmpty());
}

}  // namespace
}  // namespace tarvelin
