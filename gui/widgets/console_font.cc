/*
 * Builds the console font, with hints that steer Qt to a monospace substitute.
 */
#include "widgets/console_font.h"

namespace tarvelin::gui {

QFont ConsoleFont(int point_size, QFont::Weight weight) {
  QFont font(QStringLiteral("DejaVu Sans Mono"), point_size, weight);
  font.setStyleHint(QFont::Monospace, QFont::PreferAntialias);
  font.setFixedPitch(true);
  return font;
}

}  // namespace tarvelin::gui
