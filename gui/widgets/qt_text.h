// The program's UTF-8 texts as Qt's strings and back.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tarvelin::gui {

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text) { return text.toStdString(); }

}  // namespace tarvelin::gui
