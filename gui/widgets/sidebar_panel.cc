/*
 * Shows the session list and its buttons, and turns what the user does there into signals.
 * SetSessions stores the records and refills the list with one blank item per record, so a list
 * row is also an index into sessions_; painting, selection, the context menu and renaming rest on
 * that match. A rename runs from BeginRename through eventFilter to FinishRename, which emits the
 * new name and leaves the stored record alone. The collapsed flag decides the geometry, the row
 * height and how the buttons are drawn, so it has to be set before any of them is refreshed.
 */
#include "widgets/sidebar_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>

#include "core/session_rows.h"
#include "widgets/console_font.h"
#include "widgets/qt_text.h"
#include "widgets/sidebar_glyphs.h"

namespace tarvelin::gui {

namespace {

const QColor kPanel(0x18, 0x18, 0x1E);
const QColor kButtonHighlight(0x2A, 0x2A, 0x34);
const QColor kLightText(0xDC, 0xDC, 0xE4);
const QColor kMutedText(0x8C, 0x8C, 0x98);
const QColor kDimText(0x64, 0x64, 0x73);
const QColor kSelectedRow(0x1E, 0x23, 0x37);
const QColor kHoveredRow(0x23, 0x25, 0x2E);
const QColor kAccent(0x63, 0x66, 0xF1);
const QColor kDotOutline(0x46, 0x46, 0x52);
const QColor kSeparator(0x2D, 0x2D, 0x37);
const QColor kButtonFace(0x1E, 0x1E, 0x26);
const QColor kButtonFaceHovered(0x26, 0x26, 0x30);
const QColor kButtonBorder(0x3C, 0x3C, 0x4B);

constexpr int kExpandedRowHeight = 80;
constexpr int kCollapsedRowHeight = 32;
constexpr int kTextLeft = 34;
constexpr int kTextRightMargin = 10;

// The console font at a pixel size whose line (ascent and descent) is about `cell` pixels
// tall, as a font asked for by its cell height is.
QFont SidebarFont(int cell, QFont::Weight weight) {
  QFont font = ConsoleFont(10, weight);
  // Integer division rounds down: a cell of 17 gives 14 pixels, 15 and 14 both give 12. The pixel
  // size replaces the size ConsoleFont was asked for, and the floor of 1 is there because Qt
  // accepts no pixel size of zero or less.
  font.setPixelSize(std::max(1, cell * 6 / 7));
  return font;
}

QFont HeadingFont() { return SidebarFont(15, QFont::DemiBold); }
QFont ButtonTextFont() { return SidebarFont(17, QFont::Normal); }
QFont TitleFont() { return SidebarFont(17, QFont::DemiBold); }
QFont DetailFont() { return SidebarFont(14, QFont::Normal); }

void DrawDot(QPainter& painter, QPointF top_left, bool filled) {
  // The row delegate goes on painting with the same painter, so the pen, brush and antialiasing
  // set here must not stay behind.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF dot(top_left, QSizeF(10, 10));
  if (filled) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawEllipse(dot);
  } else {
    painter.setPen(QPen(kDotOutline, 1.5));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the outline is drawn in by half its width: 8.5 pixels of
    // ellipse plus 0.75 on either side is again the 10 pixels of the filled dot.
    painter.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
  }
  painter.restore();
}

// The panel's three buttons, drawn by hand; at rest, hovered and pressed look as the panel's
// colours say.
class SidebarButton : public QAbstractButton {
 public:
  enum class Kind { kToggle, kSettings, kNewAnalysis };

  SidebarButton(Kind kind, const SidebarPanel* panel)
      : QAbstractButton(const_cast<SidebarPanel*>(panel)), kind_(kind), panel_(panel) {
    // Makes Qt repaint the button as the pointer enters and leaves; paintEvent reads underMouse
    // and would otherwise show a stale state.
    setAttribute(Qt::WA_Hover);
    // A click leaves the keyboard focus where it was, for instance in the command prompt.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const bool hovered = underMouse();
    const bool pressed = isDown();
    const QColor glyph_color = hovered ? kLightText : kMutedText;
    // The toggle and settings buttons are a bare glyph in both states; the new-analysis button is
    // one only when collapsed, and then keeps the default kAdd.
    if (kind_ != Kind::kNewAnalysis || panel_->collapsed()) {
      painter.fillRect(rect(), hovered || pressed ? kButtonHighlight : kPanel);
      SidebarGlyph glyph = SidebarGlyph::kAdd;
      if (kind_ == Kind::kToggle) {
        glyph = panel_->collapsed() ? SidebarGlyph::kChevronRight : SidebarGlyph::kChevronLeft;
      } else if (kind_ == Kind::kSettings) {
        glyph = SidebarGlyph::kGear;
      }
      DrawSidebarGlyph(painter, glyph, QRectF(rect()), glyph_color);
      return;
    }
    painter.fillRect(rect(), kPanel);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    // The half-pixel inset centres the 1-pixel border on whole pixels. At 260 x 38 the face runs
    // from (10.5, 2.5) to (249.5, 35.5).
    face.addRoundedRect(QRectF(10, 2, width() - 20, height() - 4).adjusted(0.5, 0.5, -0.5, -0.5), 4,
                        4);
    painter.fillPath(face, hovered || pressed ? kButtonFaceHovered : kButtonFace);
    painter.setPen(QPen(kButtonBorder, 1));
    painter.drawPath(face);
    painter.setFont(ButtonTextFont());
    painter.setPen(kLightText);
    painter.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignCenter,
                     QStringLiteral("+ New Analysis"));
  }

 private:
  Kind kind_;
  const SidebarPanel* panel_;
};

// Draws a row from the panel's copy of the sessions; rows carry no text of their own.
class SessionRowDelegate : public QStyledItemDelegate {
 public:
  explicit SessionRowDelegate(SidebarPanel* panel) : QStyledItemDelegate(panel), panel_(panel) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect row = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const std::vector<SessionRecord>& sessions = panel_->sessions();
    // SetSessions replaces the records before it rebuilds the items, so a row is checked against
    // the records before one is read. The collapsed view needs no record and draws its dot
    // regardless.
    const bool valid = index.row() >= 0 && static_cast<size_t>(index.row()) < sessions.size();
    painter->fillRect(row, selected ? kSelectedRow : hovered ? kHoveredRow : kPanel);
    if (panel_->collapsed()) {
      DrawDot(*painter, QPointF(row.left() + row.width() / 2 - 5, row.top() + row.height() / 2 - 5),
              selected);
      return;
    }
    if (selected) {
      // QRect counts both corner points as inside, so this bar is 3 pixels wide, and in an
      // 80-pixel row it is 72 tall.
      painter->fillRect(
          QRect(QPoint(row.left(), row.top() + 4), QPoint(row.left() + 2, row.bottom() - 4)),
          kAccent);
    }
    if (!valid) return;
    DrawDot(*painter, QPointF(row.left() + 14, row.top() + 17), selected);
    const SessionRowTexts texts = SessionRowTextsOf(sessions[static_cast<size_t>(index.row())]);
    const int left = row.left() + kTextLeft;
    // In a row 260 wide starting at 0, right() is 259 and the text gets 259 - 10 - 34 = 215
    // pixels. The floor of 0 covers a row too narrow for any text.
    const int width = std::max(0, row.right() - kTextRightMargin - left);
    const auto line = [&](const std::string& text, const QFont& font, const QColor& color, int top,
                          int bottom) {
      painter->setFont(font);
      painter->setPen(color);
      const QRect box(left, row.top() + top, width, bottom - top);
      // Measured with the font that draws the text, so that the shortened string fits the box.
      const QString shown = QFontMetrics(font).elidedText(ToQString(text), Qt::ElideRight, width);
      painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    };
    line(texts.title, TitleFont(), kLightText, 10, 28);
    line(texts.detail, DetailFont(), kMutedText, 30, 44);
    line(texts.updated, DetailFont(), kDimText, 48, 62);
    painter->setPen(QPen(kSeparator, 1));
    // bottom() is the row's own last pixel line, so the background of the row below does not paint
    // over the separator.
    painter->drawLine(left, row.bottom(), row.right() - kTextRightMargin, row.bottom());
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // Only the height counts here, as the list view stretches its rows to the viewport's width. It
    // depends on nothing but the collapsed flag, which is what lets the list use uniform item
    // sizes.
    return QSize(0, panel_->collapsed() ? kCollapsedRowHeight : kExpandedRowHeight);
  }

 private:
  SidebarPanel* panel_;
};

}  // namespace

// Collapsed, the three buttons stack in 40-pixel steps from y = 4 and the list starts at 128.
// Expanded at 260 x 720, the settings button starts at x = 216 and the list fills the 598 pixels
// below y = 122.
SidebarLayout ComputeSidebarLayout(int cx, int cy, bool collapsed) {
  if (collapsed) {
    return SidebarLayout{.toggle = QRect(4, 4, cx - 8, 40),
                         .settings = QRect(4, 44, cx - 8, 40),
                         .heading = std::nullopt,
                         .new_analysis = QRect(4, 84, cx - 8, 40),
                         .list = QRect(0, 128, cx, cy - 128),
                         .row_height = kCollapsedRowHeight};
  }
  return SidebarLayout{.toggle = QRect(0, 0, 44, 44),
                       .settings = QRect(cx - 44, 0, 44, 44),
                       .heading = QRect(14, 50, cx - 20, 32),
                       .new_analysis = QRect(0, 80, cx, 38),
                       .list = QRect(0, 122, cx, cy - 122),
                       .row_height = kExpandedRowHeight};
}

// The buttons merely store the panel pointer while they are built. They must not read collapsed_
// in their constructor, because it is declared after them and so is not yet initialised.
SidebarPanel::SidebarPanel(QWidget* parent)
    : QWidget(parent),
      toggle_(new SidebarButton(SidebarButton::Kind::kToggle, this)),
      settings_(new SidebarButton(SidebarButton::Kind::kSettings, this)),
      heading_(new QLabel(QStringLiteral("ANALYSIS HISTORY"), this)),
      new_analysis_(new SidebarButton(SidebarButton::Kind::kNewAnalysis, this)),
      list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("Sidebar"));
  toggle_->setToolTip(QStringLiteral("Collapse or expand"));
  settings_->setToolTip(QStringLiteral("Settings"));

  heading_->setFont(HeadingFont());
  QPalette heading_colors = heading_->palette();
  heading_colors.setColor(QPalette::WindowText, kDimText);
  heading_->setPalette(heading_colors);

  list_->setFrameShape(QFrame::NoFrame);
  // The view does not take ownership of a delegate; the panel, as its parent, deletes it.
  list_->setItemDelegate(new SessionRowDelegate(this));
  // Without tracking, the view hears of pointer moves only while a button is held, and the hovered
  // row would not follow the pointer.
  list_->setMouseTracking(true);
  list_->viewport()->setAttribute(Qt::WA_Hover);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setUniformItemSizes(true);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setFocusPolicy(Qt::NoFocus);
  QPalette list_colors = list_->palette();
  list_colors.setColor(QPalette::Base, kPanel);
  list_colors.setColor(QPalette::Text, kLightText);
  list_->setPalette(list_colors);

  // The clicked signal carries a checked flag, which is dropped here because the panel's signals
  // take no argument.
  connect(toggle_, &QAbstractButton::clicked, this, &SidebarPanel::toggleRequested);
  connect(settings_, &QAbstractButton::clicked, this, &SidebarPanel::settingsRequested);
  connect(new_analysis_, &QAbstractButton::clicked, this, &SidebarPanel::newAnalysisRequested);
  connect(list_, &QListWidget::itemSelectionChanged, this, &SidebarPanel::OnSelectionChanged);
  // The list selects a row under any mouse button; a right-click only opens the row's menu.
  list_->viewport()->installEventFilter(this);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const int row = list_->indexAt(at).row();
    // A click below the last row gives an invalid index, whose row is -1.
    if (row < 0 || static_cast<size_t>(row) >= sessions_.size()) return;
    // exec returns when the menu has closed, and the menu is then deleted. A queued Rename call
    // still arrives, because it is posted to the panel and not to the menu.
    const std::unique_ptr<QMenu> menu(CreateContextMenu(row));
    menu->exec(list_->viewport()->mapToGlobal(at));
  });
}

SidebarPanel::~SidebarPanel() {
  // The application-wide filter is installed only while a rename edit is open. The child widgets
  // are deleted after this body, and their last events should not pass through it.
  if (rename_edit_ != nullptr) qApp->removeEventFilter(this);
}

void SidebarPanel::SetSessions(std::vector<SessionRecord> sessions, std::string active_id) {
  sessions_ = std::move(sessions);
  active_id_ = std::move(active_id);
  // Selecting a row below raises itemSelectionChanged at once. Without this flag a refill would
  // look like a click by the user and ask the window to switch sessions.
  filling_ = true;
  list_->clear();
  // The list owns the items. They stay empty because the delegate takes the text from sessions_ by
  // row number.
  for (size_t i = 0; i < sessions_.size(); ++i) list_->addItem(new QListWidgetItem());
  if (const std::optional<int> row = ActiveSessionRow(sessions_, active_id_)) {
    list_->setCurrentRow(*row);
  } else {
    list_->setCurrentRow(-1);
    list_->clearSelection();
  }
  filling_ = false;
}

void SidebarPanel::SetCollapsed(bool collapsed) {
  // Set first, because the layout, the delegate's row height and the buttons read it. The window
  // changes the panel's width afterwards, which lays the children out again through resizeEvent.
  collapsed_ = collapsed;
  LayOut();
  // The row height changes between 80 and 32 with no change in the items, so the list has to be
  // told to measure its rows again.
  list_->doItemsLayout();
  update();
  toggle_->update();
  new_analysis_->update();
}

void SidebarPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void SidebarPanel::LayOut() {
  const SidebarLayout layout = ComputeSidebarLayout(width(), height(), collapsed_);
  toggle_->setGeometry(layout.toggle);
  settings_->setGeometry(layout.settings);
  heading_->setVisible(layout.heading.has_value());
  if (layout.heading) heading_->setGeometry(*layout.heading);
  new_analysis_->setGeometry(layout.new_analysis);
  list_->setGeometry(layout.list);
}

void SidebarPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kPanel);
}

void SidebarPanel::OnSelectionChanged() {
  // Stays quiet during a refill, and below also when the selection has merely gone away; only a
  // selected row with a record behind it is reported.
  if (filling_) return;
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  const int row = list_->row(selected.front());
  if (row >= 0 && static_cast<size_t>(row) < sessions_.size()) emit sessionSelected(row);
}

QMenu* SidebarPanel::CreateContextMenu(int row) {
  if (row < 0 || static_cast<size_t>(row) >= sessions_.size()) return nullptr;
  // The panel is the parent, so a menu that the caller does not delete goes with the panel at the
  // latest.
  auto* menu = new QMenu(this);
  connect(menu->addAction(QStringLiteral("Settings...")), &QAction::triggered, this,
          [this, row] { emit sessionSettingsRequested(row); });
  menu->addSeparator();
  // The rename edit opens once the menu has closed, so that the edit keeps the focus.
  connect(
      menu->addAction(QStringLiteral("Rename")), &QAction::triggered, this,
      [this, row] { BeginRename(row); }, Qt::QueuedConnection);
  connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
          [this, row] { emit deleteRequested(row); });
  return menu;
}

void SidebarPanel::BeginRename(int row) {
  if (row < 0 || static_cast<size_t>(row) >= sessions_.size()) return;
  // An edit still open on another row is dropped without committing its text.
  FinishRename(false);
  const QRect item = list_->visualItemRect(list_->item(row));
  // Item rectangles are in viewport coordinates, while the edit is a child of the panel, so both
  // corners are mapped over.
  const QPoint top_left = list_->viewport()->mapTo(this, item.topLeft());
  const QPoint bottom_right = list_->viewport()->mapTo(this, item.bottomRight());
  rename_edit_ = new QLineEdit(this);
  rename_row_ = row;
  // Both corners count, so the edit is 24 pixels tall. For the first row of an expanded,
  // unscrolled panel, with the list at y = 122, it covers y 128 to 151 and starts at x = 34.
  rename_edit_->setGeometry(QRect(QPoint(top_left.x() + kTextLeft, top_left.y() + 6),
                                  QPoint(bottom_right.x() - 6, top_left.y() + 6 + 23)));
  rename_edit_->setFont(TitleFont());
  QPalette colors = rename_edit_->palette();
  colors.setColor(QPalette::Base, kPanel);
  colors.setColor(QPalette::Text, kLightText);
  rename_edit_->setPalette(colors);
  rename_edit_->setText(ToQString(sessions_[static_cast<size_t>(row)].displayName));
  rename_edit_->selectAll();
  rename_edit_->show();
  rename_edit_->setFocus();
  // The buttons and the list take no focus, so a click on them does not make the edit lose it.
  // Watching the whole application is how such a click is noticed.
  qApp->installEventFilter(this);
}

bool SidebarPanel::eventFilter(QObject* watched, QEvent* event) {
  // The context menu comes as an event of its own and still gets through. While an edit is open
  // this branch is skipped, so that a right press elsewhere ends the rename like any other press.
  if (rename_edit_ == nullptr && watched == list_->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
       event->type() == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    return true;
  }
  if (rename_edit_ == nullptr) return QWidget::eventFilter(watched, event);
  if (watched == rename_edit_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        FinishRename(true);
        return true;
      }
      if (key == Qt::Key_Escape) {
        FinishRename(false);
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      FinishRename(true);
    }
    return QWidget::eventFilter(watched, event);
  }
  // A click anywhere else commits the rename and goes no further.
  const bool press =
      event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  // The application filter also sees objects that are no widgets, such as the native window that
  // gets a press first. The cast gives null for those, and the press is judged when it reaches a
  // widget.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (press && widget != nullptr && !rename_edit_->isAncestorOf(widget)) {
    FinishRename(true);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void SidebarPanel::FinishRename(bool committed) {
  if (rename_edit_ == nullptr) return;
  QLineEdit* edit = rename_edit_;
  // Cleared before the edit is hidden: hiding a focused edit raises FocusOut, which would
  // otherwise come back here and commit a rename that Escape had cancelled.
  rename_edit_ = nullptr;
  qApp->removeEventFilter(this);
  const int row = rename_row_;
  rename_row_ = -1;
  const std::string typed = ToUtf8(edit->text());
  edit->hide();
  // The call may come from the filter while one of the edit's own events is being handled, so the
  // edit has to outlive the return to Qt.
  edit->deleteLater();
  // The sessions may have been replaced while the edit was open, so the row is checked again.
  if (row < 0 || static_cast<size_t>(row) >= sessions_.size()) return;
  // RenamedName settles whether there is a new name, for a cancelled edit too; without one nothing
  // is emitted. The row shows the new name once SetSessions delivers it.
  if (const std::optional<std::string> name =
          RenamedName(committed, typed, sessions_[static_cast<size_t>(row)].displayName)) {
    emit renameRequested(row, ToQString(*name));
  }
}

}  // namespace tarvelin::gui
