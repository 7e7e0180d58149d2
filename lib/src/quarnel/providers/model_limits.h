// The output-token limits of OpenAI and Anthropic models, from CSV tables built into the
// library. Each table is parsed on its first lookup and then shared, read-only, by every
// request worker of the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvelin {

// The limit a request asks for when a model is not listed.
inline constexpr std::uint32_t kFallbackOutputTokens = 4096;

struct OpenAiModelLimit {
  std::uint32_t limit = kFallbackOutputTokens;
  bool use_max_completion = false;  // sent as max_completion_tokens rather than max_tokens
};

using OpenAiModelLimits = std::unordered_map<std::string, OpenAiModelLimit>;
using AnthropicModelLimits = std::unordered_map<std::string, std::uint32_t>;

// The built-in tables.
extern const std::string_view kOpenAiModelLimitsCsv;
extern const std::string_view kAnthropicModelLimitsCsv;

// A display name as a model identifier: the text before the first "(", trimmed, lower-cased,
// its runs of white space joined by "-" ("GPT-4o mini (x)" gives "gpt-4o-mini").
std::string normalize_model_name(std::string_view name);

// Columns "Model Name", "Max Output" (thousands separators allowed; unreadable gives 4096) and
// "Use Max Completion" ("true" in any case). Keys are normalised names; a later row replaces an
// earlier one. Unreadable rows and an empty result are logged and cost only themselves.
OpenAiModelLimits load_openai_model_limits(std::string_view csv);

// Columns "model" (lower-cased to the key) and "max_tokens" (a row whose value is not an
// unsigned 32-bit number is unreadable).
AnthropicModelLimits load_anthropic_model_limits(std::string_view csv);

// Lookups by exact key in the built-in tables (built on first use, once, thread-safe).
std::optional<OpenAiModelLimit> openai_model_limit(std::string_view key);
std::optional<std::uint32_t> anthropic_model_limit(std::string_view key);

}  // namespace tarvelin
