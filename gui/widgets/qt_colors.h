// Console colours (0x00BBGGRR values) as Qt colours.
#pragma once

#include <QColor>

#include "core/console_colors.h"

namespace tarvelin::gui {

inline QColor ToQColor(ColorRef color) {
  return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

}  // namespace tarvelin::gui
