// The whole program against the real library: a crawl of a loopback site typed at the prompt,
// "list crawls" and "export" of the stored crawl, and the session's transcript coming back
// when the program starts again. Screenshots of each step are saved for a person to look at.
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>

#include "core/command_processor.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "support/http_server.h"
#include "tarvelin_lib.h"
#include "widget_test_support.h"
#include "widgets/simple_frame.h"
#include "window_with_processor.h"

namespace tarvelin::gui::testing {

namespace {

// Drives one window through four test slots, which Qt Test runs in the order they are declared.
// Submit enters a line at the prompt, View reads the output back as plain text, and the checks
// look at that text, its colours and the session records. The first slot sets the output folder
// and makes the crawl that the later ones list, export and restore, so a later slot run alone has
// no crawl to work on. The last slot destroys the window and builds another on the same loaded
// library and folders.
void LogToConsole(const char* line) { post_output_with_newline(line); }

// For the wait on a whole crawl; QTRY_VERIFY without a timeout gives up after five seconds.
constexpr int kCrawlTimeoutMs = 60000;

}  // namespace

class CrawlSessionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(folders_.isValid());
    // Set before StartProgram, so the program meets these temporary folders from its first moment.
    qputenv("XDG_CONFIG_HOME", (folders_.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (folders_.path() + QStringLiteral("/documents")).toUtf8());
    output_dir_ = (folders_.path() + QStringLiteral("/reports")).toStdString();
    std::filesystem::create_directories(output_dir_);

    RouteSmallShop(site_);

    library_ = DlLibrary::open_first({TARVELIN_LIB_PATH});
    QVERIFY(library_ != nullptr);
    // decltype takes the function's type from the header without calling it, so the looked-up
    // pointer keeps the declared signature.
    set_logging_callback_ =
        lookup_as<decltype(::set_logging_callback)>(*library_, "set_logging_callback");
    QVERIFY(set_logging_callback_ != nullptr);
    StartProgram();
  }

  void cleanupTestCase() {
    StopProgram();
    // Called while library_ still holds the library, because the pointer leads into it.
    set_logging_callback_(nullptr);
  }

  void aCrawlTypedAtThePromptRunsToItsCompletionLine() {
    Submit("set output-dir " + output_dir_);
    Submit("set rate-limit 0");
    Submit("set disable-external-links true");
    Submit("set url " + site_.url("/"));
    Submit("crawl");
    // The wait keeps the event loop turning, so output that arrives during the crawl can reach the
    // window.
    QTRY_VERIFY_WITH_TIMEOUT(View().contains(QStringLiteral("Crawl Complete!\n")), kCrawlTimeoutMs);
    QVERIFY(window_->processor().WaitForCrawls(std::chrono::seconds(10)));
    QTRY_VERIFY(View().contains(QStringLiteral("to generate reports")));
    QVERIFY(View().contains(QStringLiteral("Crawl data has been saved to: ") +
                            QString::fromStdString(output_dir_) + QStringLiteral("/crawl.db")));
    // Checked only after the crawl has ended, when an error line has had its chance to appear.
    QVERIFY(!View().contains(QStringLiteral("CRAWL ERROR")));
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral("Crawl Complete!"))->color,
             QColor(0, 255, 0));
    // The session is named after the crawl.
    const SessionRecord session =
        *window_->frame().sessions().FindSession(window_->frame().sessions().activeSessionId());
    QCOMPARE(session.displayName, site_.url("/"));
    QCOMPARE(session.startUrl, site_.url("/"));
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("crawl_complete")));
  }

  void listCrawlsShowsTheStoredCrawl() {
    Submit("clear");
    Submit("list crawls");
    QTRY_VERIFY(View().contains(QStringLiteral("Total: 1 crawl(s) found")));
    QVERIFY(View().contains(QStringLiteral("  Start URL:     ") +
                            QString::fromStdString(site_.url("/"))));
    // The closing newline makes the count exact: 40 pages would not match.
    QVERIFY(View().contains(QStringLiteral("  Total Pages:   4\n")));
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("list_crawls")));
  }

  void exportWritesTheReport() {
    Submit("clear");
    Submit("export json");
    const QString success = QStringLiteral("Success: Crawl exported successfully to ");
    QTRY_VERIFY(View().contains(success));
    const QString text = View();
    // The path runs from the end of the success text to the line's end. The text has 40
    // characters, so if it starts at 100 and the newline is at 170, the path is the 30 characters
    // from 140.
    const qsizetype at = text.indexOf(success) + success.size();
    const QString path = text.mid(at, text.indexOf(QLatin1Char('\n'), at) - at);
    QVERIFY2(std::filesystem::is_regular_file(path.toStdString()), qPrintable(path));
    QVERIFY(path.startsWith(QString::fromStdString(output_dir_)));
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("export_json")));
  }

  // The transcript is saved when the program ends and shown, in its colours, at the next start.
  void theSessionComesBackAfterARestart() {
    Submit("version");
    // Read before StopProgram, which destroys the window that View needs.
    const QString before = View();
    StopProgram();
    StartProgram();
    QCOMPARE(View(), before);
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral("Success: "))->color,
             QColor(0, 255, 0));
    // "set output-dir" saved it.
    QCOMPARE(window_->processor().effective_config().output_dir, output_dir_);
    // The session that made the crawl holds it, so the crawl is not imported as a second
    // session; the session stays active.
    const std::vector<SessionRecord> sessions = window_->frame().sessions().GetSessions();
    QCOMPARE(sessions.size(), size_t{1});
    QCOMPARE(window_->frame().sessions().activeSessionId(), sessions[0].id);
    QVERIFY(!sessions[0].crawlSessionId.empty());
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("restored_session")));
  }

 private:
  void StartProgram() {
    // On a restart StopProgram must come first: make_unique builds the new window before the
    // assignment would destroy an old one.
    window_ = std::make_unique<WindowWithProcessor>(*library_);
    set_logging_callback_(LogToConsole);
    window_->frame().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window_->frame()));
    window_->frame().output()->ShowPending();
  }

  void StopProgram() { window_.reset(); }

  QString View() {
    // Pending output is put into the widget first, or the text read could lag behind what was
    // posted.
    window_->frame().output()->ShowPending();
    return window_->frame().output()->toPlainText();
  }

  void Submit(const std::string& line) {
    SubmitLine(window_->frame(), QString::fromStdString(line));
  }

  // Members are destroyed in reverse order: the window goes before the library it was built on,
  // and the folders are removed last.
  QTemporaryDir folders_;
  std::string output_dir_;
  tarvelin::testing::TestHttpServer site_;
  std::unique_ptr<DlLibrary> library_;
  decltype(&::set_logging_callback) set_logging_callback_ = nullptr;
  std::unique_ptr<WindowWithProcessor> window_;
};

}  // namespace tarvelin::gui::testing

QTEST_MAIN(tarvelin::gui::testing::CrawlSessionTest)
#include "crawl_session_qtest.moc"
