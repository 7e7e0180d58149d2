// Console colours (0x00BBGGRR values) as Qt colours.
#pragma once

#include <QColor>

#include "core/console_colors.h"

namespace tarvelin::gui {

inline QColor ToQColor(ColorRef color) {
  return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

inline ColorRef FromQColor(const QColor& color) {
  return Rgb(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
             static_cast<std::uint8_t>(color.blue()));
}

}  // namespace tarvelin::gui
