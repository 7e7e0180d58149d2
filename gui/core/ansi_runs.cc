#include "core/ansi_runs.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace tarvelin::gui {

namespace {

// Normal yellow is (170,170,0), not the brown of some terminal palettes.
constexpr std::array<ColorRef, 8> kNormalPalette = {
    Rgb(0, 0, 0),   Rgb(170, 0, 0),   Rgb(0, 170, 0),   Rgb(170, 170, 0),
    Rgb(0, 0, 170), Rgb(170, 0, 170), Rgb(0, 170, 170), Rgb(170, 170, 170),
};
constexpr std::array<ColorRef, 8> kBrightPalette = {
    Rgb(128, 128, 128), Rgb(255, 85, 85),  Rgb(85, 255, 85),  Rgb(255, 255, 85),
    Rgb(85, 85, 255),   Rgb(255, 85, 255), Rgb(85, 255, 255), Rgb(255, 255, 255),
};

constexpr std::string_view kWrittenHexEscape = "\\x1b[";
constexpr std::string_view kWrittenOctalEscape = "\\033[";

struct Look {
  ColorRef color = kDefaultTextColor;
  bool bold = false;
};

// Length of the escape introducer at `i`, 0 when there is none.
size_t IntroducerLength(std::string_view text, size_t i) {
  if (text[i] == '\x1b') return i + 1 < text.size() && text[i + 1] == '[' ? 2 : 0;
  if (text[i] != '\\' || i + 4 >= text.size()) return 0;
  const std::string_view five = text.substr(i, 5);
  return five == kWrittenHexEscape || five == kWrittenOctalEscape ? 5 : 0;
}

// One parameter: an empty one counts as 0 (as ECMA-48 says); one too large for 32 bits is kept
// as "no value", which no code matches, so the rest of the escape still applies.
std::optional<std::uint32_t> ParseParameter(std::string_view digits) {
  if (digits.empty()) return 0;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

void ApplyParameters(std::string_view parameters, Look& look) {
  std::vector<std::optional<std::uint32_t>> codes;
  for (size_t start = 0;;) {
    const size_t semicolon = parameters.find(';', start);
    codes.push_back(ParseParameter(parameters.substr(start, semicolon - start)));
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  for (size_t k = 0; k < codes.size(); ++k) {
    if (!codes[k]) continue;
    const std::uint32_t code = *codes[k];
    if (code == 0) {
      look = Look{};
    } else if (code == 1) {
      look.bold = true;
    } else if (code == 22) {
      look.bold = false;
    } else if (code >= 30 && code <= 37) {
      look.color = kNormalPalette[code - 30];
    } else if (code >= 90 && code <= 97) {
      look.color = kBrightPalette[code - 90];
    } else if (code == 38 && k + 4 < codes.size() && codes[k + 1] == 2u) {
      const auto component = [&](size_t at) {
        return static_cast<std::uint8_t>(codes[at].value_or(0) & 0xFF);
      };
      look.color = Rgb(component(k + 2), component(k + 3), component(k + 4));
      k += 4;
    }
  }
}

}  // namespace

ColorRef ansi_color(int index, bool bright) {
  if (index < 0 || index > 7) return kDefaultTextColor;
  return bright ? kBrightPalette[index] : kNormalPalette[index];
}

std::vector<AnsiRun> parse_ansi_runs(std::string_view text) {
  std::vector<AnsiRun> runs;
  Look look;
  std::string pending;
  const auto emit = [&] {
    if (pending.empty()) return;
    runs.push_back(AnsiRun{.text = std::move(pending), .color = look.color, .bold = look.bold});
    pending.clear();
  };

  size_t i = 0;
  while (i < text.size()) {
    const size_t introducer = IntroducerLength(text, i);
    if (introducer == 0) {
      // Copy the stretch up to the next byte that could start an escape in one go.
      const size_t next = text.find_first_of("\x1b\\", i + 1);
      const size_t end = next == std::string_view::npos ? text.size() : next;
      pending.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    emit();
    const size_t first = i + introducer;
    size_t stop = first;
    while (stop < text.size() && ((text[stop] >= '0' && text[stop] <= '9') || text[stop] == ';')) {
      ++stop;
    }
    ApplyParameters(text.substr(first, stop - first), look);
    i = stop < text.size() ? stop + 1 : text.size();
  }
  emit();
  return runs;
}

}  // namespace tarvelin::gui
