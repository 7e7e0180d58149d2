/*
 * Checks the tables of output token limits per model, from CSV text to lookup. A displayed OpenAI
 * name is first normalised to an identifier and then looked up, while the Anthropic lookup takes a
 * key exactly as given. The loaders are fed both the built-in tables and small damaged ones, and
 * the captured log lines show which rows were dropped. A model without an entry gives an empty
 * optional, not a default limit.
 */
#include "quarnel/providers/model_limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/log_lines.h"

namespace tarvelin {
namespace {

struct NameCase {
  std::string name;
  std::string key;
};

class NormalizeModelName : public ::testing::TestWithParam<NameCase> {};

// The name is cut at the first opening parenthesis, trimmed, lowercased, and each run of white
// space becomes one hyphen: "  GPT-5 \t pro  " gives gpt-5-pro. A name that starts with a
// parenthesis therefore ends up empty. Case and space go beyond ASCII, as the accented letter and
// the no-break space show.
TEST_P(NormalizeModelName, GivesTheIdentifier) {
  EXPECT_EQ(normalize_model_name(GetParam().name), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeModelName,
    ::testing::Values(NameCase{"GPT-4o mini Search Preview", "gpt-4o-mini-search-preview"},
                      NameCase{"o1-mini (Deprecated)", "o1-mini"},
                      NameCase{"  GPT-5 \t pro  ", "gpt-5-pro"},
                      NameCase{"GPT 4o   Mini", "gpt-4o-mini"}, NameCase{"(preview) gpt", ""},
                      NameCase{"\u00c9CLAIR\u00a0Max", "\u00e9clair-max"}, NameCase{"", ""}));

// An empty expected value means that the table has no entry for the name.
struct OpenAiCase {
  std::string configured;
  std::optional<OpenAiModelLimit> expected;
};

class OpenAiLimits : public ::testing::TestWithParam<OpenAiCase> {};

TEST_P(OpenAiLimits, LookedUpByNormalisedName) {
  const auto found = openai_model_limit(normalize_model_name(GetParam().configured));
  // Stops unless both sides agree on presence, so after the return below both optionals can be
  // dereferenced.
  ASSERT_EQ(found.has_value(), GetParam().expected.has_value());
  if (!found) return;
  EXPECT_EQ(found->limit, GetParam().expected->limit);
  EXPECT_EQ(found->use_max_completion, GetParam().expected->use_max_completion);
}

// Names match whole, not by prefix: gpt-4o-mini has 16384, but the same name with a date suffix
// finds nothing. The flag is separate from the limit, since gpt-5 and gpt-5-codex share 128000 and
// differ in it.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenAiLimits,
    ::testing::Values(OpenAiCase{"gpt-5", OpenAiModelLimit{128000, true}},
                      OpenAiCase{"GPT-5-Codex", OpenAiModelLimit{128000, false}},
                      OpenAiCase{"GPT 4o   Mini", OpenAiModelLimit{16384, false}},
                      OpenAiCase{"o1-mini (preview)", OpenAiModelLimit{65536, false}},
                      OpenAiCase{"gpt-5-nano", OpenAiModelLimit{32768, true}},
                      OpenAiCase{"codex-mini-latest", OpenAiModelLimit{32768, false}},
                      OpenAiCase{"gpt-4o-mini-2024-07-18", std::nullopt},
                      OpenAiCase{"gpt-5.6-luna", std::nullopt}));

struct AnthropicCase {
  std::string key;
  std::optional<std::uint32_t> expected;
};

class AnthropicLimits : public ::testing::TestWithParam<AnthropicCase> {};

// No trimming happens here, so one space before or after claude-opus-4-1 is enough to miss its
// 32000.
TEST_P(AnthropicLimits, LookedUpByExactKey) {
  EXPECT_EQ(anthropic_model_limit(GetParam().key), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AnthropicLimits,
                         ::testing::Values(AnthropicCase{"claude-sonnet-4-5", 64000},
                                           AnthropicCase{"claude-haiku-4-5", 64000},
                                           AnthropicCase{"claude-opus-4-1", 32000},
                                           AnthropicCase{"claude-3-5-haiku-latest", 8192},
                                           AnthropicCase{"claude-3-haiku-20240307", 4096},
                                           AnthropicCase{"claude-opus-4-1 ", std::nullopt},
                                           AnthropicCase{" claude-opus-4-1", std::nullopt}));

// Pins the byte length and row count of both built-in tables, so a row lost or added by accident
// shows up; a deliberate edit has to update these numbers.
TEST(BuiltInTables, ReadWholeWithoutWarnings) {
  EXPECT_EQ(kOpenAiModelLimitsCsv.size(), 1238u);
  EXPECT_EQ(kAnthropicModelLimitsCsv.size(), 424u);
  LogLines lines;
  EXPECT_EQ(load_openai_model_limits(kOpenAiModelLimitsCsv).size(), 31u);
  EXPECT_EQ(load_anthropic_model_limits(kAnthropicModelLimitsCsv).size(), 14u);
  EXPECT_TRUE(lines.lines().empty());
}

// Beta has three fields instead of four, so its row is dropped with the single warning. An
// unusable limit costs no row: n/a, -5 and 99999999999, which exceeds 32 bits, each become 4096
// silently. Five data rows thus leave three keys, as both gamma rows share one and the later one
// wins.
TEST(LoadOpenAiModelLimits, BadRowsCostOnlyThemselves) {
  LogLines lines;
  const OpenAiModelLimits limits = load_openai_model_limits(
      "Model Name,Context Window,Max Output,Use Max Completion\r\n"
      "Alpha,\"1,000\",n/a,TRUE\r\n"
      "Beta,1,2\r\n"
      "Gamma,1,\" +2,048 \", True \r\n"
      "gamma,1,-5,false\r\n"
      "Delta,1,99999999999,FALSE\r\n");
  ASSERT_EQ(lines.lines().size(), 1u);
  EXPECT_NE(lines.lines()[0].find("Could not read a row of the OpenAI model limits table: "),
            std::string::npos);
  ASSERT_EQ(limits.size(), 3u);
  EXPECT_EQ(limits.at("alpha").limit, 4096u);
  EXPECT_TRUE(limits.at("alpha").use_max_completion);
  EXPECT_EQ(limits.at("gamma").limit, 4096u) << "a later row with the same key replaces";
  EXPECT_FALSE(limits.at("gamma").use_max_completion);
  EXPECT_EQ(limits.at("delta").limit, 4096u);
}

// Without the last column the only row fails with a warning naming that column, and the table left
// empty brings a second warning.
TEST(LoadOpenAiModelLimits, MissingColumnAndEmptyTableWarn) {
  LogLines lines;
  EXPECT_TRUE(load_openai_model_limits("Model Name,Max Output\r\nGPT-4,\"4,096\"\r\n").empty());
  const auto got = lines.lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].find("Use Max Completion"), std::string::npos);
  EXPECT_NE(got[1].find("The OpenAI model limits table is empty; every model will fall back to "
                        "4096 output tokens"),
            std::string::npos);
}

// Stricter than the OpenAI loader: n/a drops the row instead of falling back to 4096, and so does
// a missing field. Two of three rows are lost, with one warning each.
TEST(LoadAnthropicModelLimits, UndecodableTokensFailTheRow) {
  LogLines lines;
  const AnthropicModelLimits limits = load_anthropic_model_limits(
      "model,max_tokens\r\nClaude-A,n/a\r\nClaude-B,8192\r\nClaude-C\r\n");
  ASSERT_EQ(limits.size(), 1u);
  EXPECT_EQ(limits.at("claude-b"), 8192u);
  const auto got = lines.lines();
  ASSERT_EQ(got.size(), 2u);
  for (const std::string& line : got) {
    EXPECT_NE(line.find("Could not read a row of the Anthropic model limits table: "),
              std::string::npos);
  }
  // A table with only a header has no row to complain about, so the warning about emptiness stands
  // alone.
  lines.clear();
  EXPECT_TRUE(load_anthropic_model_limits("model,max_tokens\r\n").empty());
  ASSERT_EQ(lines.lines().size(), 1u);
  EXPECT_NE(lines.lines()[0].find("The Anthropic model limits table is empty"), std::string::npos);
}

}  // namespace
}  // namespace tarvelin
