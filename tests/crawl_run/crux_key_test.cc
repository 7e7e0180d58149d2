/*
 * Checks how the CrUX API key is chosen from a configured value and an environment variable. One
 * table drives the test: each row sets or removes the variable, then compares the resolved key
 * with the expected one.
 */
#include "crawl_logic/crawl_run_crux_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/env.h"

namespace tarvelin {
namespace {

constexpr char kVariable[] = "TARVELIN_TEST_CRUX_KEY";

struct KeyCase {
  std::optional<std::string> configured;
  std::optional<std::string> variable;
  std::optional<std::string> key;
};

TEST(CruxKeyTest, ConfiguredKeyWinsUnlessBlankThenTheVariable) {
  // Surrounding blanks are trimmed, so "  abc  " gives "abc". A value of nothing but blanks,
  // U+00A0 and U+3000 included, counts as absent, and so does a variable holding the bytes FF FE.
  const std::vector<KeyCase> cases = {
      {"  abc  ", " xyz ", "abc"},
      {"   ", " xyz\t", "xyz"},
      {std::nullopt, "xyz", "xyz"},
      {"", "", std::nullopt},
      {"\u00a0", "\u3000", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "\xff\xfe", std::nullopt},
  };
  for (const KeyCase& c : cases) {
    if (c.variable) {
      ASSERT_TRUE(base::env_set(kVariable, *c.variable));
    } else {
      // Removing the variable keeps the previous row's value from leaking into this one.
      ASSERT_TRUE(base::env_remove(kVariable));
    }
    EXPECT_EQ(resolve_crux_api_key(c.configured, kVariable), c.key)
        << c.configured.value_or("<none>") << " / " << c.variable.value_or("<none>");
  }
  base::env_remove(kVariable);
}

}  // namespace
}  // namespace tarvelin
