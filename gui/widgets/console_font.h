// The console's monospace font.
#pragma once

#include <QFont>

namespace tarvelin::gui {

// DejaVu Sans Mono at the given size, or the system's fixed font when it is not installed.
QFont ConsoleFont(int point_size, QFont::Weight weight = QFont::Normal);

}  // namespace tarvelin::gui
