// The main window's left-hand panel: the "ANALYSIS HISTORY" of sessions with their state, a
// "+ New Analysis" button, the settings button and the collapse button. It keeps only a copy
// of the sessions for drawing; every action goes to the window as a signal, queued like a
// posted message, and the window hands the new list back with SetSessions.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "core/session_store.h"

namespace tarvelin::gui {

inline constexpr int kSidebarExpandedWidth = 260;
inline constexpr int kSidebarCollapsedWidth = 48;

// Where the panel's children go for a client area of cx x cy.
struct SidebarLayout {
  QRect toggle;
  QRect settings;
  std::optional<QRect> heading;  // hidden when collapsed
  QRect new_analysis;
  QRect list;
  int row_height;
};
SidebarLayout ComputeSidebarLayout(int cx, int cy, bool collapsed);

class SidebarPanel : public QWidget {
  Q_OBJECT

 public:
  explicit SidebarPanel(QWidget* parent = nullptr);
  ~SidebarPanel() override;

  // Replaces the shown sessions and selects the active one's row (none when no id matches);
  // raises no selection signal.
  void SetSessions(std::vector<SessionRecord> sessions, std::string active_id);
  void SetCollapsed(bool collapsed);
  bool collapsed() const { return collapsed_; }
  const std::vector<SessionRecord>& sessions() const { return sessions_; }

  // The row's context menu ("Settings...", "Rename", "Delete"); none for a row out of range.
  // The caller owns the menu.
  QMenu* CreateContextMenu(int row);
  // Opens the inline rename edit over the row: Enter or a click elsewhere commits, Escape
  // cancels; a click elsewhere is consumed.
  void BeginRename(int row);
  QLineEdit* rename_edit() const { return rename_edit_; }

  QAbstractButton* toggle_button() const { return toggle_; }
  QAbstractButton* settings_button() const { return settings_; }
  QAbstractButton* new_analysis_button() const { return new_analysis_; }
  QLabel* heading() const { return heading_; }
  QListWidget* list() const { return list_; }

 signals:
  void newAnalysisRequested();
  void settingsRequested();
  void sessionSelected(int row);
  void toggleRequested();
  void deleteRequested(int row);
  void renameRequested(int row, const QString& name);
  void sessionSettingsRequested(int row);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LayOut();
  void OnSelectionChanged();
  void FinishRename(bool committed);

  QAbstractButton* toggle_;
  QAbstractButton* settings_;
  QLabel* heading_;
  QAbstractButton* new_analysis_;
  QListWidget* list_;
  std::vector<SessionRecord> sessions_;
  std::string active_id_;
  bool collapsed_ = false;
  bool filling_ = false;
  QLineEdit* rename_edit_ = nullptr;
  int rename_row_ = -1;
};

}  // namespace tarvelin::gui
