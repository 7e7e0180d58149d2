#include "widgets/output_view.h"

#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "core/ansi_runs.h"
#include "widgets/console_font.h"
#include "widgets/qt_colors.h"

namespace tarvelin::gui {

namespace {

// Longest stretch of appending before the window thread handles its other events again.
constexpr qint64 kSliceMilliseconds = 12;
// How many entries are appended between two looks at the clock.
constexpr int kEntriesPerClockCheck = 128;

// A carriage return ends a line as a line feed does, "\r\n" counting once, as in the rich-edit
// control the console's texts were written for.
QString ToViewText(const std::string& utf8) {
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  if (text.contains(QLatin1Char('\r'))) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  return text;
}

}  // namespace

OutputView::OutputView(QWidget* parent)
    : QPlainTextEdit(parent), batcher_([this] { ScheduleDrain(); }) {
  setReadOnly(true);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setFont(ConsoleFont(11));
  document()->setDocumentMargin(6);

  QPalette colors = palette();
  colors.setColor(QPalette::Base, ToQColor(kBackgroundColor));
  colors.setColor(QPalette::Text, ToQColor(kDefaultTextColor));
  colors.setColor(QPalette::Highlight, QColor(38, 79, 120));
  colors.setColor(QPalette::HighlightedText, ToQColor(kDefaultTextColor));
  setPalette(colors);
  setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { background: #1d1d21; width: 12px; margin: 0; }"
      "QScrollBar::handle:vertical { background: #3c3c44; min-height: 32px; border-radius: 4px;"
      "  margin: 2px; }"
      "QScrollBar::handle:vertical:hover { background: #55555f; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

// Called on any thread; the drain itself runs on the window thread. One queued drain is
// enough, however many batches arrive meanwhile.
void OutputView::ScheduleDrain() {
  if (drain_pending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { Drain(); }, Qt::QueuedConnection);
}

void OutputView::Drain() {
  drain_pending_ = false;
  // What is left when the slice ends follows from a timer, so the input, paint and timer
  // events that arrived meanwhile are handled first.
  if (AppendQueued(QDeadlineTimer(kSliceMilliseconds)) && !drain_pending_.exchange(true)) {
    QTimer::singleShot(0, this, [this] { Drain(); });
  }
}

void OutputView::ShowPending() { AppendQueued(QDeadlineTimer(QDeadlineTimer::Forever)); }

std::vector<TextRun> OutputView::Runs() {
  ShowPending();
  std::vector<TextRun> runs;
  const auto add = [&runs](const QString& text, ColorRef color, bool bold) {
    if (text.isEmpty()) return;
    if (!runs.empty() && runs.back().color == color && runs.back().bold == bold) {
      runs.back().text += text.toStdString();
      return;
    }
    runs.push_back(TextRun{.text = text.toStdString(), .color = color, .bold = bold});
  };
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    ColorRef color = kDefaultTextColor;
    bool bold = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      color = format.hasProperty(QTextFormat::ForegroundBrush)
                  ? FromQColor(format.foreground().color())
                  : kDefaultTextColor;
      bold = format.fontWeight() >= QFont::Bold;
      add(fragment.text(), color, bold);
    }
    // The line break takes the look of the line it ends.
    if (block.next().isValid()) add(QStringLiteral("\n"), color, bold);
  }
  return runs;
}

void OutputView::SetRuns(const std::vector<TextRun>& runs) {
  clear();
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  for (const TextRun& run : runs) {
    cursor.insertText(ToViewText(run.text), FormatFor(run.color, run.bold));
  }
  cursor.endEditBlock();
  last_bold_ = !runs.empty() && runs.back().bold;
  DropOldestLines();
  ReleaseRemovedText();
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  setTextCursor(end);
}

int OutputView::FirstVisibleLine() const { return verticalScrollBar()->value(); }

void OutputView::ScrollToLine(int line) {
  // The scroll range grows as the document is laid out, which happens in queued events.
  QTimer::singleShot(0, this, [this, line] { verticalScrollBar()->setValue(line); });
}

const QTextCharFormat& OutputView::FormatFor(ColorRef color, bool bold) {
  format_.setForeground(ToQColor(color));
  format_.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  return format_;
}

bool OutputView::AppendQueued(QDeadlineTimer deadline) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();

  // Consecutive text of one look goes in with one insertion.
  QString pending;
  ColorRef pending_color = kDefaultTextColor;
  bool pending_bold = false;
  const auto flush = [&] {
    if (pending.isEmpty()) return;
    cursor.insertText(pending, FormatFor(pending_color, pending_bold));
    pending.clear();
  };
  const auto add = [&](const QString& text, ColorRef color, bool bold) {
    if (color != pending_color || bold != pending_bold) {
      flush();
      pending_color = color;
      pending_bold = bold;
    }
    pending += text;
  };

  bool scroll = false;
  bool more = false;
  int appended = 0;
  while (true) {
    if (++appended % kEntriesPerClockCheck == 0 && deadline.hasExpired()) {
      more = true;
      break;
    }
    const std::optional<OutputEntry> next = batcher_.take_next();
    if (!next) break;
    const OutputEntry& entry = *next;
    if (entry.clear) {
      flush();
      cursor.endEditBlock();
      clear();
      last_bold_ = false;
      scroll = false;
      cursor = QTextCursor(document());
      cursor.beginEditBlock();
      continue;
    }
    for (const OutputPiece& piece : entry.message) {
      if (piece.color) {
        // Coloured text is shown as it is, in the weight of the text before it, and always
        // brings the view to its end.
        add(ToViewText(piece.text), *piece.color, last_bold_);
        scroll = true;
        continue;
      }
      for (const AnsiRun& run : parse_ansi_runs(piece.text)) {
        add(ToViewText(run.text), run.color, run.bold);
        last_bold_ = run.bold;
        scroll = true;
      }
    }
  }
  flush();
  cursor.endEditBlock();
  DropOldestLines();
  ReleaseRemovedText();

  if (scroll) {
    // New output replaces the user's selection with the caret at the end, as a console does.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  }
  return more;
}

// QTextDocument's own block limit selects the blocks to drop by moving a cursor over them,
// which lays every one of them out first; selecting by position costs next to nothing. The
// removal is an edit of its own: in one edit with the appended text, the change would span
// the whole document, and the view would lay all of it out again.
void OutputView::DropOldestLines() {
  const int excess = document()->blockCount() - kMaxLines;
  if (excess <= 0) return;
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  cursor.setPosition(document()->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  cursor.endEditBlock();
}

// The document's undo stays on, with its record dropped after every batch: with undo off, a
// document compacts its whole text after each edit that left removed text behind, which made
// every dropped batch of old lines copy the whole view.
void OutputView::ReleaseRemovedText() {
  document()->setUndoRedoEnabled(false);
  document()->setUndoRedoEnabled(true);
}

void OutputView::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
      (event->modifiers() & commands) == 0) {
    emit keyTyped(event);
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace tarvelin::gui
