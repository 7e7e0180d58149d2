// Helpers for the widget tests: reading the output view's coloured text and saving
// screenshots for a person to look at.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QString>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "widgets/simple_frame.h"

namespace tarvelin::gui::testing {

struct ShownText {
  QColor color;
  bool bold = false;
};

// The look of the first stretch of the view that holds `needle` within one piece of one look.
inline std::optional<ShownText> LookOf(const QPlainTextEdit& view, const QString& needle) {
  for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.text().contains(needle)) continue;
      const QTextCharFormat format = fragment.charFormat();
      return ShownText{format.foreground().color(), format.fontWeight() >= QFont::Bold};
    }
  }
  return std::nullopt;
}

// Saves a picture of the widget as <build>/screenshots/<name>.png.
inline bool SaveScreenshot(QWidget& widget, const QString& name) {
  // Scroll bars are shown or hidden by layout requests still queued after the text arrived.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  const QString folder = QStringLiteral(TARVELIN_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  return widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Types the line at the prompt, presses Enter and waits until its command has finished.
inline void SubmitLine(CSimpleFrame& frame, const QString& line) {
  QTRY_VERIFY(!frame.busy());
  frame.prompt()->input()->setText(line);
  QTest::keyClick(frame.prompt()->input(), Qt::Key_Return);
  QTRY_VERIFY(!frame.busy());
}

// Answers the message boxes that open while it lives with `button`, recording their texts.
class MessageBoxAnswerer {
 public:
  explicit MessageBoxAnswerer(QMessageBox::StandardButton button) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->button(button) == nullptr) return;
      texts.push_back(box->text());
      icons.push_back(box->icon());
      box->button(button)->click();
    });
    timer_.start();
  }
  std::vector<QString> texts;
  std::vector<QMessageBox::Icon> icons;

 private:
  QTimer timer_;
};

}  // namespace tarvelin::gui::testing
