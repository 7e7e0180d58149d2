/*
 * Extends QLineEdit with a history and a completion drawn behind the typed text. The completion
 * lives in ghost_, never in the line's own text, until Tab or Right accepts it. Text changes,
 * handled keys and input method events recompute it through UpdateCompletion, and paintEvent draws
 * whatever it holds.
 */
#include "widgets/input_edit.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "core/prompt_completion.h"
#include "widgets/qt_colors.h"

namespace tarvelin::gui {

namespace {

// QLineEdit's own inner margin between its contents rectangle and the first character.
constexpr int kLineEditInnerMargin = 2;

}  // namespace

CInputEdit::CInputEdit(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  QPalette colors = palette();
  colors.setColor(QPalette::Base, Qt::white);
  colors.setColor(QPalette::Text, Qt::black);
  colors.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
  setPalette(colors);
  // Text set by the program (emptied after a submit, for one) must not keep the completion of
  // the text it replaced.
  connect(this, &QLineEdit::textChanged, this, [this] { UpdateCompletion(); });
}

std::string CInputEdit::GetLineText() const { return text().toUtf8().toStdString(); }

void CInputEdit::AddToHistory(const std::string& line) { history_.AddToHistory(line); }

// Tab is caught here because QWidget::event would use it to move the focus before keyPressEvent
// saw it.
bool CInputEdit::event(QEvent* event) {
  // Tab accepts the completion and never moves the focus away from the prompt.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
    if (!ghost_.empty()) AcceptCompletion();
    return true;
  }
  return QLineEdit::event(event);
}

void CInputEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Returning here keeps Enter from QLineEdit; the text stays in the line until the receiver
      // of the signal changes it.
      emit submitCommand();
      return;
    case Qt::Key_Up:
      NavigateHistory(true);
      return;
    case Qt::Key_Down:
      NavigateHistory(false);
      return;
    case Qt::Key_Right:
      // Right accepts only with the caret at the end and nothing selected; elsewhere it keeps its
      // usual meaning of moving the caret.
      if (!hasSelectedText() && cursorPosition() == text().size() && !ghost_.empty()) {
        AcceptCompletion();
        return;
      }
      break;
    default:
      break;
  }
  QLineEdit::keyPressEvent(event);
  UpdateCompletion();
}

void CInputEdit::inputMethodEvent(QInputMethodEvent* event) {
  QLineEdit::inputMethodEvent(event);
  UpdateCompletion();
}

void CInputEdit::UpdateCompletion() {
  const std::string previous = ghost_;
  ghost_ = CompletionSuffix(GetLineText());
  if (ghost_ != previous) update();
}

void CInputEdit::AcceptCompletion() {
  if (ghost_.empty()) return;
  // setText emits textChanged at once, which recomputes ghost_, so the suffix has to be joined to
  // the text before that and the new completion cleared after it.
  setText(text() + QString::fromStdString(ghost_));
  end(false);
  ghost_.clear();
  update();
}

void CInputEdit::NavigateHistory(bool up) {
  const std::string current = GetLineText();
  const std::optional<std::string> line =
      up ? history_.NavigateUp(current) : history_.NavigateDown(current);
  // The history has no line to give in this direction, so the typed text stays as it is.
  if (!line) return;
  setText(QString::fromStdString(*line));
  end(false);
  // Drops the completion that setText has just computed for the recalled line; it comes back with
  // the next key QLineEdit handles.
  ghost_.clear();
  update();
}

void CInputEdit::paintEvent(QPaintEvent* event) {
  // The base class paints the background and the text first; the completion goes on top, or it
  // would be painted over.
  QLineEdit::paintEvent(event);
  if (ghost_.empty()) return;
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()
                             ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                             .marginsRemoved(textMargins());
  const int text_width = fontMetrics().horizontalAdvance(text());
  // A line too long for the box scrolls; the completion would land outside it.
  if (text_width + 2 * kLineEditInnerMargin >= contents.width()) return;
  QPainter painter(this);
  painter.setPen(ToQColor(kGhostTextColor));
  // A completion longer than the room left is cut off at the edge.
  painter.setClipRect(contents);
  // Text 100 pixels wide puts the completion 102 pixels from the left edge of the contents,
  // directly after the last character.
  const QRect ghost_area = contents.adjusted(kLineEditInnerMargin + text_width, 0, 0, 0);
  painter.drawText(ghost_area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdString(ghost_));
}

}  // namespace tarvelin::gui
