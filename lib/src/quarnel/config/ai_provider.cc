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

}  // namespace

std::string_view default_model(AiProvider provider) noexcept {
  return kDefaultModels[static_cast<std::size_t>(provider)];
}

}  // namespace tarvelin
