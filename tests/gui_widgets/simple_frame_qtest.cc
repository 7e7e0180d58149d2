// The main window driven the way a user drives it: typing, Enter, Tab, Right, Up and Down,
// with commands running on the worker and output arriving from other threads.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <memory>
#include <semaphore>
#include <thread>

#include "../gui/gui_fakes.h"
#include "core/command_processor.h"
#include "core/output_sink.h"
#include "widget_test_support.h"
#include "widgets/simple_frame.h"
#include "window_with_processor.h"

namespace tarvelin::gui::testing {

namespace {

// A version export that, when asked to, holds the command until the test lets it go.
std::atomic<bool> g_hold_version = false;
// Starts at zero, so a test that acquires it blocks until the worker is inside the held export.
// The semaphores are globals that outlive a test: a holding test must take one entry and give one
// release, or the leftover count would let the next held run through at once.
std::binary_semaphore g_version_entered{0};
std::binary_semaphore g_version_release{0};
// Written before g_version_entered is released, so a test that has acquired that semaphore reads
// the thread of the held call.
std::atomic<std::thread::id> g_version_thread;

// Tests set g_hold_version, wait for g_version_entered, look at the window while the command is
// stuck here, then release g_version_release. With the flag unset the call returns at once.
char* HoldingGetVersion() {
  // The exchange uses the flag up, so one setting holds one call and a later version command in
  // the same test runs freely.
  if (g_hold_version.exchange(false)) {
    g_version_thread = std::this_thread::get_id();
    g_version_entered.release();
    g_version_release.acquire();
  }
  // strdup allocates with malloc, so the text has to be given back through std::free, which is
  // what FreeString does.
  return strdup("26.11.18");
}
void FreeString(char* text) { std::free(text); }

}  // namespace

// Qt Test runs init() before and cleanup() after each test slot, so a test gets its own window,
// fake library and configuration directory. The semaphores and the hold flag are shared by the
// whole process and are not reset here.
class SimpleFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Each test starts without sessions or configuration of an earlier one.
    config_home_ = std::make_unique<QTemporaryDir>();
    // Set before the window is built, so that whatever it looks up under the configuration home is
    // found in the empty directory. The variable holds for the whole process until the next init()
    // replaces it.
    qputenv("XDG_CONFIG_HOME", config_home_->path().toUtf8());
    // Replacing the library destroys the previous one. That is possible here because cleanup() has
    // already ended the window and processor that were given a reference to it.
    library_ = std::make_unique<FakeLibrary>();
    library_->add("get_version", HoldingGetVersion);
    library_->add("free_string", FreeString);
    window_ = std::make_unique<WindowWithProcessor>(*library_);
    window_->frame().show();
    // Key clicks and focus checks need a window that is really on screen. If this fails, Qt Test
    // skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(&window_->frame()));
    input()->setFocus();
  }

  // The window goes while the library and the configuration directory still exist; its destructor
  // waits for the running command and the crawls, which may still use both.
  void cleanup() { window_.reset(); }

  void enterRunsTheCommandOnTheWorkerWithThePromptDisabled() {
    g_hold_version = true;
    QTest::keyClicks(input(), "version");
    QTest::keyClick(input(), Qt::Key_Return);
    // From here the worker is parked inside the library call, so the checks below look at a
    // command that is surely running and do not depend on timing. The limit turns a command that
    // never starts into a failure instead of a hang.
    QVERIFY(g_version_entered.try_acquire_for(std::chrono::seconds(10)));
    QVERIFY(window_->frame().busy());
    QVERIFY(!input()->isEnabled());
    QCOMPARE(input()->text(), QString());
    QVERIFY(g_version_thread.load() != std::this_thread::get_id());

    // A second Enter (or a click on the send button) while the command runs does nothing.
    QTest::mouseClick(window_->frame().prompt()->container()->submit(), Qt::LeftButton);

    g_version_release.release();
    // The QTRY macros keep the event loop turning while they poll, which lets the window thread
    // take in the end of the command.
    QTRY_VERIFY(!window_->frame().busy());
    QVERIFY(input()->isEnabled());
    QVERIFY(input()->hasFocus());
    QTRY_VERIFY(ViewText().contains(QStringLiteral("> version\nTarvelin Version: 26.11.18\n")));
    // The search is case sensitive, so "version" finds the echoed command line and not "Tarvelin
    // Version". LookOf returns an optional; the check above has made sure the text is there before
    // it is dereferenced.
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral("version"))->color,
             QColor(255, 255, 0));
  }

  void tabAndRightAcceptTheCompletion() {
    QTest::keyClicks(input(), "adv");
    QCOMPARE(input()->ghost(), std::string("anced help"));
    QTest::keyClick(input(), Qt::Key_Tab);
    QCOMPARE(input()->text(), QStringLiteral("advanced help"));
    QVERIFY(input()->ghost().empty());
    QVERIFY(input()->hasFocus());  // Tab never leaves the prompt

    input()->clear();
    QTest::keyClicks(input(), "se");
    // After typing, the caret stands at the end of the line, the position in which Right accepts
    // the completion.
    QTest::keyClick(input(), Qt::Key_Right);
    QCOMPARE(input()->text(), QStringLiteral("set"));
    QCOMPARE(input()->ghost(), std::string());  // recomputed at the next key

    // Right with the caret inside the line only moves the caret.
    input()->setText(QStringLiteral("se"));
    // Moves the caret to the front, so Right has a character to pass: it goes from 0 to 1 and "se"
    // is not completed to "set".
    input()->setCursorPosition(0);
    QTest::keyClick(input(), Qt::Key_Right);
    QCOMPARE(input()->text(), QStringLiteral("se"));
    QCOMPARE(input()->cursorPosition(), 1);

    input()->clear();
    // Completion is case sensitive: a capital C gets no offer although the crawl command begins
    // with the same letters in lower case.
    QTest::keyClicks(input(), "Cr");
    QVERIFY(input()->ghost().empty());
  }

  void submittingLeavesNoStaleCompletion() {
    QTest::keyClicks(input(), "sh");
    QCOMPARE(input()->ghost(), std::string("ow config"));
    QTest::keyClick(input(), Qt::Key_Return);
    QCOMPARE(input()->text(), QString());
    QVERIFY(input()->ghost().empty());
    QTRY_VERIFY(!window_->frame().busy());
  }

  // With "help" and "show config" stored and "half" as the unfinished line, three Ups give "show
  // config", "help" and "help" again, since the oldest entry is the end. Two Downs then pass "show
  // config" and bring the unfinished line back, so the third Up did not count as a step.
  void upAndDownWalkTheHistory() {
    Submit("help");
    Submit("show config");
    QTest::keyClicks(input(), "half");
    QTest::keyClick(input(), Qt::Key_Up);
    QCOMPARE(input()->text(), QStringLiteral("show config"));
    QTest::keyClick(input(), Qt::Key_Up);
    QCOMPARE(input()->text(), QStringLiteral("help"));
    QTest::keyClick(input(), Qt::Key_Up);
    QCOMPARE(input()->text(), QStringLiteral("help"));
    QTest::keyClick(input(), Qt::Key_Down);
    QTest::keyClick(input(), Qt::Key_Down);
    QCOMPARE(input()->text(), QStringLiteral("half"));
  }

  void apiKeysStayOutOfTheHistoryAndTheView() {
    Submit("set openai-api-key sk-live-abc");
    QTRY_VERIFY(ViewText().contains(QStringLiteral("Set openai-api-key\n")));
    // Checked after the command's result has arrived; earlier, the key could be missing simply
    // because nothing had been printed yet.
    QVERIFY(!ViewText().contains(QStringLiteral("sk-live")));
    QVERIFY(ViewText().contains(QStringLiteral("> set openai-api-key ***\n")));
    // The history keeps the line with the key cut off, while the view shows *** in its place.
    QTest::keyClick(input(), Qt::Key_Up);
    QCOMPARE(input()->text(), QStringLiteral("set openai-api-key"));
  }

  // Whatever door a line comes in by (Enter, the send button, an accepted completion, a line
  // called back from the history), it runs as the screen shows it: a blank of another script is
  // a blank and an invisible character nothing, so it does what the plain line does, keeps a key
  // off the screen and out of the history, and a crawl names its session.
  void aLineRunsAsTheScreenShowsItWhateverDoorItComesIn() {
    // A zero width space inside the word and a no-break space after it: the first vanishes and the
    // second is trimmed as a blank, which leaves "version".
    input()->setText(QString::fromUtf8("ver\u200Bsion\u00A0"));
    QTest::keyClick(input(), Qt::Key_Return);
    QTRY_VERIFY(ViewText().contains(QStringLiteral("> version\nTarvelin Version: 26.11.18\n")));

    QTRY_VERIFY(!window_->frame().busy());
    // The word joiner in front must vanish for this to be the clear command. The hint at the very
    // start of the view proves that the earlier version output was wiped.
    input()->setText(QString::fromUtf8("\u2060clear"));
    QTest::mouseClick(window_->frame().prompt()->container()->submit(), Qt::LeftButton);
    QTRY_VERIFY(ViewText().startsWith(QStringLiteral("Type crawl <url>")));

    QTRY_VERIFY(!window_->frame().busy());
    input()->setText(QString::fromUtf8("advanced\u3000h"));
    // The ideographic space counts as a plain blank when completions are matched, so "advanced"
    // and "h" still lead to "advanced help".
    QCOMPARE(input()->ghost(), std::string("elp"));
    QTest::keyClick(input(), Qt::Key_Tab);
    QTest::keyClick(input(), Qt::Key_Return);
    QTRY_VERIFY(ViewText().contains(QStringLiteral("> advanced help\n")));
    QTRY_VERIFY(ViewText().contains(QStringLiteral("  Context Memory:\n")));

    // The blanks around the option name come from other scripts and the key ends in an invisible
    // character, yet the line must still be recognised as one that carries a key, or the key would
    // be echoed.
    Submit("set\u00A0openai-api-key\u3000sk-live-abc\u200B");
    QTRY_VERIFY(
        ViewText().contains(QStringLiteral("> set openai-api-key ***\nSet openai-api-key\n")));
    QVERIFY(!ViewText().contains(QStringLiteral("sk-live")));
    QTest::keyClick(input(), Qt::Key_Up);
    QCOMPARE(input()->text(), QStringLiteral("set openai-api-key"));
    QTest::keyClick(input(), Qt::Key_Up);
    // A line without a key is kept in the history as it was entered, ideographic space included;
    // the view's echo has the plain blank.
    QCOMPARE(input()->text(), QString::fromUtf8("advanced\u3000help"));
    QTest::keyClick(input(), Qt::Key_Return);
    // One echo comes from the accepted completion and one from the line called back from the
    // history, so both ran as the same command.
    QTRY_COMPARE(ViewText().count(QStringLiteral("> advanced help\n")), 2);

    QTRY_VERIFY(!window_->frame().busy());
    Submit("\u200Bcrawl\u00A0https://shop.test/\u200B");
    QVERIFY(ViewText().contains(QStringLiteral("Starting crawl for: https://shop.test/\n")));
    // The session takes its name from the cleaned address; the invisible character that followed
    // the address is not part of it.
    QCOMPARE(window_->frame().sessions().GetSessions().front().displayName,
             std::string("https://shop.test/"));
  }

  void libraryLogLinesArriveColouredAndInOrder() {
    // The library's catalogue writes its colour codes out as text.
    std::thread library_thread([] {
      post_output_with_newline("Fetching URL: https://shop.test/");
      // The doubled backslash makes this the four characters \x1b written out, while the next line
      // sends a real escape byte. The view has to colour both.
      post_output_with_newline("\\x1b[92mCrawl completed successfully!\\x1b[0m Crawl ID: 7");
      post_output_with_newline("\x1b[91mDatabase error: locked\x1b[0m");
    });
    // After the join all three lines have been posted, but they reach the view through the event
    // loop, hence the polling below.
    library_thread.join();
    QTRY_VERIFY(ViewText().contains(QStringLiteral("Crawl ID: 7\nDatabase error: locked\n")));
    QVERIFY(ViewText().contains(QStringLiteral("Fetching URL: https://shop.test/\nCrawl")));
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral("Crawl completed"))->color,
             QColor(85, 255, 85));
    // The leading blank belongs to the text right after the reset code, so this checks that the
    // colour ends exactly there.
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral(" Crawl ID: 7"))->color, Qt::white);
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral("Database error"))->color,
             QColor(255, 85, 85));
  }

  void clearEmptiesTheViewAndPrintsTheHint() {
    Submit("help");
    QTRY_VERIFY(ViewText().contains(QStringLiteral("Quick start:")));
    Submit("clear");
    // The whole text is compared, so the echo of the clear command itself must be gone too.
    QTRY_COMPARE(ViewText(),
                 QStringLiteral("Type crawl <url> to begin a new crawl, or help for a list of "
                                "commands\n"));
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral("crawl <url>"))->color,
             QColor(0, 255, 0));
  }

  void typingIntoTheOutputViewContinuesTheCommandLine() {
    QTest::keyClicks(input(), "ver");
    window_->frame().output()->setFocus();
    // All four letters are sent to the output view, even after the first has moved the focus. The
    // view therefore has to pass on every key, and the letters must land behind "ver".
    QTest::keyClicks(window_->frame().output(), "sion");
    QCOMPARE(input()->text(), QStringLiteral("version"));
    QVERIFY(input()->hasFocus());
  }

  void sendButtonSubmitsAndTurnsGreenUnderTheMouse() {
    CSubmitCommandCtrl* submit = window_->frame().prompt()->container()->submit();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The event is sent straight to the button, so hovering is tested without depending on where
    // the real pointer is.
    QApplication::sendEvent(submit, &enter);
    QVERIFY(submit->hovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(submit, &leave);
    QVERIFY(!submit->hovered());

    QTest::keyClicks(input(), "version");
    QTest::mouseClick(submit, Qt::LeftButton);
    QTRY_VERIFY(ViewText().contains(QStringLiteral("Tarvelin Version: 26.11.18")));
  }

  // The outline's curves as start, two control points and end: the second one leaves the left
  // edge at (0, 9.72) and bends towards (0.771, 10.321) on its way to the lower corner.
  void sendIconOutlineCurvesFollowTheDesign() {
    const QPainterPath icon = SendIconPath();
    QList<QList<QPointF>> curves;
    // QPainterPath stores a curve as one CurveToElement, holding the first control point, followed
    // by two data elements for the second control point and the end. The start is the element
    // before, so the loop begins at 1, and i + 1 and i + 2 exist for a curve.
    for (int i = 1; i < icon.elementCount(); ++i) {
      if (icon.elementAt(i).type != QPainterPath::CurveToElement) continue;
      curves.append(
          {icon.elementAt(i - 1), icon.elementAt(i), icon.elementAt(i + 1), icon.elementAt(i + 2)});
    }
    QCOMPARE(curves.size(), 4);
    // This curve ends at (0, 8.611) and the next starts at (0, 9.72); the stretch between them is
    // no curve, so the loop passes over it.
    QCOMPARE(curves[0], (QList<QPointF>{{1.77, 6.215}, {0.71, 6.53}, {0, 7.5}, {0, 8.611}}));
    QCOMPARE(curves[1], (QList<QPointF>{{0, 9.72}, {0.771, 10.321}, {0.771, 10.321}, {4, 13.548}}));
  }

  void exitClosesTheWindow() {
    Submit("exit");
    QTRY_VERIFY(!window_->frame().isVisible());
  }

  // The folder picker of "set output-dir" opens on the window thread while the command waits.
  void thePickerRunsOnTheWindowThread() {
    const QString chosen = QDir::tempPath();
    bool dialog_on_window_thread = false;
    QTimer answer;
    answer.setInterval(10);
    // Submit does not return until the command has finished, and the command waits for the picker.
    // The answer must therefore come from a timer, started beforehand, that fires while the dialog
    // is open.
    connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      dialog_on_window_thread = dialog->thread() == QThread::currentThread() &&
                                QThread::currentThread() == qApp->thread();
      dialog->selectFile(chosen);
      // QFileDialog declares accept() as protected, so it is called by name through the
      // meta-object.
      QMetaObject::invokeMethod(dialog, "accept");
      answer.stop();
    });
    answer.start();
    Submit("set output-dir");
    QVERIFY(dialog_on_window_thread);
    QTRY_VERIFY(ViewText().contains(QStringLiteral("Set output-dir to ") + chosen));
    QCOMPARE(window_->processor().effective_config().output_dir, chosen.toStdString());
  }

  // At the end the window waits for a command still running (it may be inside the library),
  // and a picker asked for meanwhile is answered as cancelled without showing.
  void shutDownWaitsForTheRunningCommand() {
    g_hold_version = true;
    QTest::keyClicks(input(), "version");
    QTest::keyClick(input(), Qt::Key_Return);
    QVERIFY(g_version_entered.try_acquire_for(std::chrono::seconds(10)));
    std::atomic<bool> released = false;
    std::thread releaser([&released] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Set before the release: a ShutDown that returns because the command has ended finds the
      // flag true, while one that did not wait would most likely return within the 50 milliseconds
      // and find it false.
      released = true;
      g_version_release.release();
    });
    // Blocks this thread, so the release has to come from the other one. The window's destructor
    // calls ShutDown again in cleanup(), so it must bear being called repeatedly.
    window_->frame().ShutDown();
    QVERIFY(released.load());
    QCOMPARE(window_->frame().pick_folder("Select Output Directory"), std::nullopt);
    releaser.join();
  }

  // A session change replaces the configuration a running command uses: it waits for the
  // command to finish.
  void sessionActionsWaitForTheRunningCommand() {
    const std::string first = window_->frame().sessions().activeSessionId();
    g_hold_version = true;
    QTest::keyClicks(input(), "version");
    QTest::keyClick(input(), Qt::Key_Return);
    QVERIFY(g_version_entered.try_acquire_for(std::chrono::seconds(10)));
    window_->frame().NewAnalysis();
    // The call has returned but the switch is still pending: the list keeps its one session until
    // the held command is released.
    QCOMPARE(window_->frame().sessions().GetSessions().size(), size_t{1});
    g_version_release.release();
    QTRY_COMPARE(window_->frame().sessions().GetSessions().size(), size_t{2});
    QVERIFY(window_->frame().sessions().activeSessionId() != first);
    // The old session's transcript was saved with the command's output before the switch.
    QTRY_VERIFY(ViewText().startsWith(QStringLiteral("Type crawl <url>")));
    QVERIFY(!ViewText().contains(QStringLiteral("Tarvelin Version")));
    // The new session was put in front, so the old one, first until now, is found at index 1.
    window_->frame().SelectSession(1);
    QTRY_VERIFY(ViewText().contains(QStringLiteral("Tarvelin Version: 26.11.18")));
  }

  void withoutASessionThePlaceholderShowsAndLinesAreIgnored() {
    // The deletion asks first; the answer is given once the question shows.
    QString question;
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      // Read before the click, because the box may be gone once it has been answered.
      question = box->text();
      box->button(QMessageBox::Yes)->click();
      answer.stop();
    });
    answer.start();
    // Returns after the question has been answered by the timer, so the text and the changed
    // window can be checked straight away.
    window_->frame().DeleteSession(0);
    QCOMPARE(question, QStringLiteral("Delete \"New Analysis\"?"));
    QVERIFY(window_->frame().placeholder()->isVisible());
    QVERIFY(!window_->frame().output()->isVisible());
    QVERIFY(!window_->frame().prompt()->isVisible());
    QCOMPARE(window_->frame().placeholder()->text(),
             QStringLiteral("Click \"New Analysis\" to get started"));
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("window_placeholder")));
    input()->setText(QStringLiteral("version"));
    QTest::keyClick(input(), Qt::Key_Return);
    QVERIFY(!window_->frame().busy());

    window_->frame().NewAnalysis();
    QVERIFY(window_->frame().output()->isVisible());
    QVERIFY(!window_->frame().placeholder()->isVisible());
    QTRY_COMPARE(ViewText(), QStringLiteral("Type crawl <url> to begin a new crawl, or help for a "
                                            "list of commands\n"));
  }

  void layoutFollowsTheWindowSize() {
    const FrameLayout wide = ComputeFrameLayout(1000, 700, 260);
    // With margins of 20 the panes start at 260 + 20 = 280 and are 1000 - 260 - 40 = 700 wide. The
    // prompt is 50 high and starts at 700 - 20 - 50 = 630; the output ends 10 above it, which
    // leaves 630 - 10 - 20 = 600.
    QCOMPARE(wide.output, QRect(280, 20, 700, 600));
    QCOMPARE(wide.prompt, QRect(280, 630, 700, 50));
    // 300 - 260 - 40 leaves nothing, so the width is held at its minimum of 100.
    QCOMPARE(ComputeFrameLayout(300, 700, 260).output.width(), 100);
    QCOMPARE(ComputeFrameLayout(1000, 700, 48).output.x(), 68);

    window_->frame().resize(900, 600);
    // A shown window's resize may need the window system, so the geometry is polled for: 900 - 260
    // - 40 = 600 wide, at 600 - 20 - 50 = 530.
    QTRY_COMPARE(window_->frame().prompt()->geometry(), QRect(280, 530, 600, 50));
    QCOMPARE(window_->frame().sidebar()->geometry(), QRect(0, 0, 260, 600));
    // A 50-pixel prompt row puts the send button at y = 13.
    QCOMPARE(window_->frame().prompt()->container()->submit()->geometry(), QRect(566, 13, 24, 24));
    // Collapsing lays the window out again before it returns, so the checks do not poll. The
    // prompt moves to 48 + 20 = 68 and grows to 900 - 48 - 40 = 812.
    window_->frame().ToggleSidebar();
    QCOMPARE(window_->frame().sidebar()->geometry(), QRect(0, 0, 48, 600));
    QCOMPARE(window_->frame().prompt()->geometry(), QRect(68, 530, 812, 50));
  }

  // The checks cover the texts waited for and that the pictures could be saved; how they look is
  // left to a person.
  void screenshots() {
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("window_empty")));

    Submit("help");
    QTRY_VERIFY(ViewText().contains(QStringLiteral("configuration reference.")));
    // Left unsent, so that the picture also shows a completion offered at the prompt.
    QTest::keyClicks(input(), "sh");
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("window_after_help")));

    input()->clear();
    Submit("clear");
    QTRY_VERIFY(ViewText().startsWith(QStringLiteral("Type crawl")));
    Submit("crawl https://shop.example.com");
    QTRY_VERIFY(ViewText().contains(QStringLiteral("Starting crawl for")));
    PostRecordedCrawl();
    QTRY_VERIFY(ViewText().contains(QStringLiteral("to generate reports")));
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("window_after_crawl_log")));

    // The send button at ten times its size, so the icon's curves can be looked at.
    CSubmitCommandCtrl icon;
    icon.resize(240, 240);
    QVERIFY(SaveScreenshot(icon, QStringLiteral("send_icon")));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&icon, &enter);
    QVERIFY(SaveScreenshot(icon, QStringLiteral("send_icon_hovered")));
  }

 private:
  // Fetched anew on every call, because each test has its own window and a kept pointer would
  // dangle.
  CInputEdit* input() { return window_->frame().prompt()->input(); }
  QString ViewText() { return window_->frame().output()->toPlainText(); }

  // Waits for the command both before and after Enter, so a following check finds it finished. The
  // line is read as UTF-8 because some tests pass blanks and invisible characters from outside
  // ASCII.
  void Submit(const char* line) { SubmitLine(window_->frame(), QString::fromUtf8(line)); }

  // What a small crawl shows: the crawl thread's lines around the library's log, posted from
  // another thread as they are in the program.
  static void PostRecordedCrawl() {
    std::thread crawl([] {
      const auto plain = [](const char* text) { post_output(text, 0, false); };
      const auto colored = [](const char* text, ColorRef color) { post_output(text, color, true); };
      plain("Attempting to set database path to: /home/user/Documents/tvln/crawl.db\n");
      plain("set_db_path returned: 1\n");
      colored("Success: ", 0x00FF00);
      plain("Database path configured\n");
      plain("Creating crawl configuration...\n");
      plain("Configuring crawl settings...\n");
      plain("Starting crawl...\n\n");
      const char* const pages[] = {"", "pricing", "blog", "blog/launch-notes", "about", "contact"};
      post_output_with_newline("Starting crawl of https://shop.example.com/...");
      post_output_with_newline("Loaded robots.txt from https://shop.example.com/robots.txt");
      post_output_with_newline("Starting stack processing");
      int ttfb = 38;
      // The empty first entry gives the home page. The times run 38, 55, 72, 89, 106 and 123 ms,
      // and the total of 6 reported below is fixed text that has to match the length of this list.
      for (const char* page : pages) {
        const std::string url = std::string("https://shop.example.com/") + page;
        post_output_with_newline(("Fetching URL: " + url).c_str());
        post_output_with_newline(("TTFB: " + std::to_string(ttfb) + " ms").c_str());
        post_output_with_newline(("Completed URL: " + url).c_str());
        ttfb += 17;
      }
      post_output_with_newline(
          "\\x1b[91mError analyzing https://shop.example.com/old-page: "
          "HTTP 404\\x1b[0m");
      post_output_with_newline("Stack processing complete. Total pages analyzed: 6");
      post_output_with_newline(
          "\\x1b[92mCrawl completed successfully!\\x1b[0m Crawl ID: 1767225600-3f9a2c");
      plain("\n");
      colored("Crawl Complete!\n", 0x00FF00);
      plain("Crawl data has been saved to: /home/user/Documents/tvln/crawl.db\n\n");
      colored("Next Steps:\n", 0xB0C94E);
      plain("  1. Use ");
      colored("list crawls", 0x00FF00);
      plain(" to view all stored crawls\n");
      plain("  2. Use ");
      colored("export <session_id> <type>", 0x00FF00);
      plain(" to generate reports\n");
    });
    // All lines have been posted by now, in order; the caller still has to let the event loop
    // bring them into the view.
    crawl.join();
  }

  // Members are destroyed in reverse order, so the window goes first, then the library its
  // processor refers to, then the directory. Keep this order when adding fields.
  std::unique_ptr<QTemporaryDir> config_home_;
  std::unique_ptr<FakeLibrary> library_;
  std::unique_ptr<WindowWithProcessor> window_;
};

}  // namespace tarvelin::gui::testing

QTEST_MAIN(tarvelin::gui::testing::SimpleFrameTest)
#include "simple_frame_qtest.moc"
