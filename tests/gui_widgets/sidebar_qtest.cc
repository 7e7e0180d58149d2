// The sessions sidebar in the main window: rows and their states, switching by a click, the
// context menu's rename and delete, collapsing. Screenshots of both states are saved.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <memory>

#include "../gui/gui_fakes.h"
#include "core/command_processor.h"
#include "widget_test_support.h"
#include "widgets/settings_dialog.h"
#include "widgets/sidebar_panel.h"
#include "widgets/simple_frame.h"
#include "window_with_processor.h"

namespace tarvelin::gui::testing {

namespace {

// Runs the main window on a fake library and works its sessions sidebar by mouse, keyboard and
// menu. A click or menu choice makes the panel raise a signal, the window acts on its session
// store, and the tests compare the store, the list rows and the output text afterwards. init()
// builds a new configuration folder, library and window for each test function, so each one starts
// with a single session. The two free functions are registered as the library's version call and
// the release of its text, which gives the "version" command a known answer.
char* GetVersion() { return strdup("26.11.18"); }
// strdup allocates with malloc, so the text has to be released with free and not with delete.
void FreeString(char* text) { std::free(text); }

}  // namespace

class SidebarTest : public QObject {
  Q_OBJECT

 private slots:
  // The variable is set before the window is built, so that configuration looked up through it is
  // found in the temporary folder and not in the user's own.
  void init() {
    config_home_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", config_home_->path().toUtf8());
    library_ = std::make_unique<FakeLibrary>();
    library_->add("get_version", GetVersion);
    library_->add("free_string", FreeString);
    window_ = std::make_unique<WindowWithProcessor>(*library_);
    window_->frame().resize(900, 560);
    window_->frame().show();
    // Clicks and row positions need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window_->frame()));
  }

  // The window goes first, because init() then replaces the library and the folder it was built
  // on.
  void cleanup() { window_.reset(); }

  // Filling the list from code must not look like a click. If it raised sessionSelected,
  // refreshing the rows could itself switch the session.
  void rowsFollowTheSessionsWithoutRaisingASelection() {
    QSignalSpy selections(Sidebar(), &SidebarPanel::sessionSelected);
    window_->frame().NewAnalysis();
    window_->frame().NewAnalysis();
    // The session the window starts with and the two just added.
    QCOMPARE(List()->count(), 3);
    QCOMPARE(Sidebar()->sessions().size(), 3u);
    QCOMPARE(List()->currentRow(), 0);  // the newest is first and active
    // An id that matches no row leaves nothing selected, rather than falling back to the first
    // row.
    Sidebar()->SetSessions(window_->frame().sessions().GetSessions(), "no such id");
    QVERIFY(List()->selectedItems().isEmpty());
    Sidebar()->SetSessions({}, {});
    QCOMPARE(List()->count(), 0);
    // Row 0 no longer exists, so there is no menu to build.
    QCOMPARE(Sidebar()->CreateContextMenu(0), nullptr);
    QCOMPARE(selections.count(), 0);
  }

  void clickingARowSwitchesTheSessionAndRestoresItsTranscript() {
    SubmitLine(window_->frame(), QStringLiteral("version"));
    QTRY_VERIFY(ViewText().contains(QStringLiteral("Tarvelin Version: 26.11.18")));
    const std::string first = window_->frame().sessions().activeSessionId();
    window_->frame().NewAnalysis();
    QVERIFY(!ViewText().contains(QStringLiteral("Tarvelin Version")));

    // New sessions go on top, so the first one has moved from row 0 to row 1. Switching does not
    // reorder the rows, which is why row 0 is still the newer session below.
    ClickRow(1);
    QTRY_COMPARE(window_->frame().sessions().activeSessionId(), first);
    QTRY_VERIFY(ViewText().contains(QStringLiteral("Tarvelin Version: 26.11.18")));
    QCOMPARE(List()->currentRow(), 1);

    ClickRow(0);
    QTRY_VERIFY(window_->frame().sessions().activeSessionId() != first);
    QVERIFY(!ViewText().contains(QStringLiteral("Tarvelin Version")));
  }

  void renameCommitsOnEnterAndCancelsOnEscape() {
    TriggerMenuItem(0, "Rename");
    QTRY_VERIFY(Sidebar()->rename_edit() != nullptr);
    QLineEdit* edit = Sidebar()->rename_edit();
    QCOMPARE(edit->text(), QStringLiteral("New Analysis"));
    // The whole name is selected from the start, so the typed text replaces it instead of being
    // added to it.
    QCOMPARE(edit->selectedText(), QStringLiteral("New Analysis"));
    QTest::keyClicks(edit, "Shop audit");
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("sidebar_rename")));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(Name(0), std::string("Shop audit"));
    QVERIFY(Sidebar()->rename_edit() == nullptr);

    // Three ways to end a rename without a change: Escape drops "Other", an empty name is ignored,
    // and the name it already has needs no request. The editor must be gone as soon as the key has
    // been handled.
    for (const auto& [typed, key] : {std::pair<QString, Qt::Key>{"Other", Qt::Key_Escape},
                                     std::pair<QString, Qt::Key>{"", Qt::Key_Return},
                                     std::pair<QString, Qt::Key>{"Shop audit", Qt::Key_Return}}) {
      QSignalSpy renames(Sidebar(), &SidebarPanel::renameRequested);
      Sidebar()->BeginRename(0);
      Sidebar()->rename_edit()->setText(typed);
      QTest::keyClick(Sidebar()->rename_edit(), key);
      QVERIFY(Sidebar()->rename_edit() == nullptr);
      QCOMPARE(renames.count(), 0);
    }
    QCOMPARE(Name(0), std::string("Shop audit"));
  }

  // The click on row 1 only ends the edit. It must not also count as a click on that row, so the
  // active session stays at row 0.
  void aClickElsewhereCommitsTheRenameAndIsConsumed() {
    window_->frame().NewAnalysis();
    const std::string active = window_->frame().sessions().activeSessionId();
    Sidebar()->BeginRename(0);
    Sidebar()->rename_edit()->setText(QStringLiteral("Blog"));
    ClickRow(1);
    QTRY_COMPARE(Name(0), std::string("Blog"));
    // Lets a switch that was wrongly queued take effect before the check; otherwise the check
    // could pass too early.
    QCoreApplication::processEvents();
    QCOMPARE(window_->frame().sessions().activeSessionId(), active);
    QCOMPARE(List()->currentRow(), 0);
  }

  void deleteAsksAndDeletesOnYesOnly() {
    window_->frame().NewAnalysis();
    QCOMPARE(List()->count(), 2);
    {
      // The block ends this answerer before the one that says Yes is created, so the two never
      // compete for the same box.
      MessageBoxAnswerer no(QMessageBox::No);
      TriggerMenuItem(1, "Delete");
      QTRY_COMPARE(no.texts.size(), 1u);
      QCOMPARE(no.texts.front(), QStringLiteral("Delete \"New Analysis\"?"));
    }
    QCOMPARE(List()->count(), 2);
    MessageBoxAnswerer yes(QMessageBox::Yes);
    TriggerMenuItem(1, "Delete");
    QTRY_COMPARE(List()->count(), 1);
  }

  // A right-click opens the row's menu and leaves the active session as it is, so "Delete"
  // deletes the row clicked, not the active session.
  void aRightClickOpensTheMenuWithoutSwitching() {
    window_->frame().NewAnalysis();
    SubmitLine(window_->frame(), QStringLiteral("version"));
    const std::string active = window_->frame().sessions().activeSessionId();
    const std::string clicked = window_->frame().sessions().GetSessions()[1].id;
    // Created after NewAnalysis(), so it counts just what the right-click raises.
    QSignalSpy selections(Sidebar(), &SidebarPanel::sessionSelected);
    QStringList shown;
    QTimer chooser;
    chooser.setInterval(10);
    // Polls for the open menu, so the choice is made even if the event call below does not return
    // until the menu closes. While no popup is open it does nothing and tries again 10 ms later.
    QObject::connect(&chooser, &QTimer::timeout, [&shown] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* action : menu->actions()) {
        shown << action->text();
        // Return triggers the active action, so "Delete" is made active before the key is sent.
        if (action->text() == QStringLiteral("Delete")) menu->setActiveAction(action);
      }
      QTest::keyClick(menu, Qt::Key_Return);
    });
    chooser.start();
    // Must exist before the click, because the question can appear while the events below are
    // still being handled.
    MessageBoxAnswerer yes(QMessageBox::Yes);
    // As the window system delivers a right-click: the press, the context-menu event, the
    // release.
    const QPoint at = List()->visualItemRect(List()->item(1)).center();
    // An item view can change its current row on a press of any button, so the press has to be
    // part of the test and not just the menu event.
    QTest::mousePress(List()->viewport(), Qt::RightButton, {}, at);
    // Carries the position twice: relative to the viewport, to find the row, and on the screen,
    // where a menu would open.
    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, at, List()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(List()->viewport(), &menu_event);
    QTest::mouseRelease(List()->viewport(), Qt::RightButton, {}, at);
    QTRY_COMPARE(List()->count(), 1);
    chooser.stop();
    QVERIFY(shown.contains(QStringLiteral("Delete")));
    QCOMPARE(selections.count(), 0);
    QCOMPARE(window_->frame().sessions().activeSessionId(), active);
    // Looked up by the id taken beforehand, since row numbers shift once a session is deleted.
    QVERIFY(!window_->frame().sessions().FindSession(clicked));
    QVERIFY(ViewText().contains(QStringLiteral("Tarvelin Version: 26.11.18")));
  }

  void theContextMenuOffersSettingsRenameAndDelete() {
    // The caller owns the menu. The separator counts as an action, which makes four entries for
    // three commands.
    std::unique_ptr<QMenu> menu(Sidebar()->CreateContextMenu(0));
    QCOMPARE(menu->actions().size(), 4);
    QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Settings..."));
    QVERIFY(menu->actions()[1]->isSeparator());
    QCOMPARE(menu->actions()[2]->text(), QStringLiteral("Rename"));
    QCOMPARE(menu->actions()[3]->text(), QStringLiteral("Delete"));
    QSignalSpy requests(Sidebar(), &SidebarPanel::sessionSettingsRequested);
    menu->actions()[0]->trigger();
    QCOMPARE(requests.count(), 1);
    // The first front() is the first signal raised, the second its first argument: the row the
    // menu was made for.
    QCOMPARE(requests.front().front().toInt(), 0);
  }

  void theSettingsButtonEditsTheBaseConfiguration() {
    QTimer answer;
    answer.setInterval(10);
    // The timer is started before the click because a modal dialog may hold up the click until it
    // closes. It stops itself once the dialog is found, so the dialog is filled in and accepted
    // once.
    QObject::connect(&answer, &QTimer::timeout, [&answer] {
      auto* dialog = qobject_cast<CSettingsDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      answer.stop();
      dialog->findChild<QLineEdit*>(QStringLiteral("concurrent_requests"))
          ->setText(QStringLiteral("6"));
      dialog->accept();
    });
    answer.start();
    QTest::mouseClick(Sidebar()->settings_button(), Qt::LeftButton);
    QTRY_COMPARE(window_->processor().base_config().concurrent_requests, 6u);
    // The active session overrides nothing here, so the new base value is also the effective one.
    QCOMPARE(window_->processor().effective_config().concurrent_requests, 6u);
  }

  void collapsingStacksTheButtonsAndShowsDots() {
    window_->frame().NewAnalysis();
    SubmitLine(window_->frame(),
               QStringLiteral("crawl https://shop.example.com/a-rather-long-path/"));
    window_->frame().NewAnalysis();
    // The pointer is put at the same spot before both screenshots, so hover effects do not depend
    // on where it was left.
    QTest::mouseMove(&window_->frame(), QPoint(600, 300));
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("sidebar_expanded")));
    QVERIFY(Sidebar()->heading()->isVisible());
    QCOMPARE(List()->visualItemRect(List()->item(0)).height(), 80);

    QTest::mouseClick(Sidebar()->toggle_button(), Qt::LeftButton);
    QTRY_VERIFY(Sidebar()->collapsed());
    QCOMPARE(Sidebar()->width(), kSidebarCollapsedWidth);
    QVERIFY(!Sidebar()->heading()->isVisible());
    // The buttons are 40 pixels high and stacked without gaps from a margin of 4, so their tops
    // are at 4, 44 and 84.
    QCOMPARE(Sidebar()->toggle_button()->geometry(), QRect(4, 4, 40, 40));
    QCOMPARE(Sidebar()->settings_button()->geometry(), QRect(4, 44, 40, 40));
    QCOMPARE(Sidebar()->new_analysis_button()->geometry(), QRect(4, 84, 40, 40));
    // Waited for, because the list may lay out its rows again only after control returns to the
    // event loop.
    QTRY_COMPARE(List()->visualItemRect(List()->item(0)).height(), 32);
    QTest::mouseMove(&window_->frame(), QPoint(600, 300));
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("sidebar_collapsed")));

    QTest::mouseClick(Sidebar()->new_analysis_button(), Qt::LeftButton);
    // The starting session, the two added above and this one: the button works while collapsed
    // too.
    QTRY_COMPARE(List()->count(), 4);
    QTest::mouseClick(Sidebar()->toggle_button(), Qt::LeftButton);
    QTRY_VERIFY(!Sidebar()->collapsed());
    QCOMPARE(Sidebar()->width(), kSidebarExpandedWidth);
  }

 private:
  SidebarPanel* Sidebar() { return window_->frame().sidebar(); }
  QListWidget* List() { return window_->frame().sidebar()->list(); }
  QString ViewText() { return window_->frame().output()->toPlainText(); }
  // Reads the session store and not the list widget, so it shows that a rename reached the data.
  // Both keep the same order, so a row number fits either.
  std::string Name(int row) {
    return window_->frame().sessions().GetSessions()[static_cast<size_t>(row)].displayName;
  }

  // An item view takes mouse events on its viewport, and visualItemRect gives viewport
  // coordinates, so the centre needs no conversion. The row must exist.
  void ClickRow(int row) {
    const QRect rect = List()->visualItemRect(List()->item(row));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, rect.center());
  }

  // Triggers the action without showing the menu, so no popup has to be closed. QVERIFY here
  // leaves this helper only; the calling test is marked as failed but runs on. A text that matches
  // no action triggers nothing.
  void TriggerMenuItem(int row, const char* text) {
    std::unique_ptr<QMenu> menu(Sidebar()->CreateContextMenu(row));
    QVERIFY(menu != nullptr);
    for (QAction* action : menu->actions()) {
      if (action->text() == QString::fromUtf8(text)) action->trigger();
    }
  }

  std::unique_ptr<QTemporaryDir> config_home_;
  std::unique_ptr<FakeLibrary> library_;
  // Declared last so that it is destroyed first, before the library and the configuration folder.
  std::unique_ptr<WindowWithProcessor> window_;
};

}  // namespace tarvelin::gui::testing

QTEST_MAIN(tarvelin::gui::testing::SidebarTest)
#include "sidebar_qtest.moc"
