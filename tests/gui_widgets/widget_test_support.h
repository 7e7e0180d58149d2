// Helpers for the widget tests: reading the output view's coloured text, saving screenshots for
// a person to look at, and a small loopback site to crawl.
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

#include "support/http_server.h"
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

// A small shop on the loopback server: a home page linking two pages and a missing one (404).
inline void RouteSmallShop(tarvelin::testing::TestHttpServer& site) {
  site.route("GET", "/",
             tarvelin::testing::Response::html(
                 "<html><head><title>Shop</title><meta name=\"description\" content=\"A "
                 "small shop\"></head><body><h1>Shop</h1><a href=\"/pricing\">Pricing</a> "
                 "<a href=\"/blog\">Blog</a> <a href=\"/old-page\">Old</a></body></html>"));
  site.route("GET", "/pricing",
             tarvelin::testing::Response::html(
                 "<html><head><title>Pricing</title></head><body><p>Plans for every team."
                 "</p><a href=\"/\">Home</a></body></html>"));
  site.route("GET", "/blog",
             tarvelin::testing::Response::html(
                 "<html><head><title>Blog</title></head><body><p>Launch notes.</p>"
                 "<a href=\"/pricing\">Pricing</a></body></html>"));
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
