// Colours of the console as 0x00BBGGRR values (blue in bits 16-23, green 8-15, red 0-7), the
// form in which commands name the colour of a piece of output.
#pragma once

#include <cstdint>

namespace tarvelin::gui {

using ColorRef = std::uint32_t;

constexpr ColorRef Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<ColorRef>(red) | static_cast<ColorRef>(green) << 8 |
         static_cast<ColorRef>(blue) << 16;
}
constexpr int RedOf(ColorRef color) { return static_cast<int>(color & 0xFF); }
constexpr int GreenOf(ColorRef color) { return static_cast<int>((color >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef color) { return static_cast<int>((color >> 16) & 0xFF); }

// Output colours of the commands.
inline constexpr ColorRef kErrorColor = 0x5555FF;       // light red: "Error: "
inline constexpr ColorRef kCommandColor = 0x00FF00;     // green: command words, success
inline constexpr ColorRef kExampleColor = 0x00FFFF;     // yellow: examples, echoed line
inline constexpr ColorRef kHeadingColor = 0xB0C94E;     // teal: headings
inline constexpr ColorRef kLabelColor = 0xFFFFFF;       // white: labels
inline constexpr ColorRef kEchoPromptColor = 0xC8C8C8;  // light grey: the echoed "> "
inline constexpr ColorRef kWarningColor = 0x00A5FF;     // orange: the log-file warning
inline constexpr ColorRef kPromptTextColor = 0xFFC864;  // light blue: prompt texts in settings

// Window colours.
inline constexpr ColorRef kBackgroundColor = Rgb(29, 29, 33);
inline constexpr ColorRef kDefaultTextColor = Rgb(255, 255, 255);
inline constexpr ColorRef kGhostTextColor = Rgb(128, 128, 128);
inline constexpr ColorRef kSubmitHoverColor = Rgb(99, 163, 117);

}  // namespace tarvelin::gui
