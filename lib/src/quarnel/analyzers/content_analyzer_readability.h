// Reading ease of a text by the Flesch formula, as the content checks judge it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvelin {

// Syllables of one word of ASCII letters: its groups of vowels (a, e, i, o, u, y, any case),
// one less when it ends with 'e', and at least 1.
std::uint64_t count_syllables(std::string_view word) noexcept;

// 206.835 - 1.015 x (words / sentences) - 84.6 x (syllables / words); 0 for a text without
// words or without sentences. Words are runs of ASCII letters between non-word characters,
// sentences those of SentenceScanner.
double reading_ease(std::string_view text);

}  // namespace tarvelin
