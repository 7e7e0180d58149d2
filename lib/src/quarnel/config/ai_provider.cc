/*
 * Answers each lookup from a constant table, using the enumerator's numeric value as the index.
 * The tables must therefore keep the order of AiProvider, and a new provider needs an entry in all
 * three. The index is not checked, so callers must pass one of the four enumerators.
 */
#include "quarnel/config/ai_provider.h"

#include <array>
#include <cstddef>

namespace tarvelin {
namespace {

// Indexed by AiProvider.
constexpr std::array<std::string_view, 4> kDefaultModels = {
    "claude-haiku-4-5",
    "gpt-5.6-luna",
    "gemini-3.5-flash-lite",
    "deepseek-flash",
};

constexpr std::array<std::string_view, 4> kDisplayNames = {"Anthropic", "OpenAI", "Gemini",
                                                           "DeepSeek"};

constexpr std::array<std::string_view, 4> kEnvPrefixes = {"ANTHROPIC", "OPENAI", "GEMINI",
                                                          "DEEPSEEK"};

}  // namespace

std::string_view provider_display_name(AiProvider provider) noexcept {
  return kDisplayNames[static_cast<std::size_t>(provider)];
}

std::string_view provider_env_prefix(AiProvider provider) noexcept {
  return kEnvPrefixes[static_cast<std::size_t>(provider)];
}

std::string_view default_model(AiProvider provider) noexcept {
  return kDefaultModels[static_cast<std::size_t>(provider)];
}

}  // namespace tarvelin
