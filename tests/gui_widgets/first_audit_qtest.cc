// A newcomer's first audit with the whole program and the real library, on a fresh account: a
// home folder without Documents and no configuration. The first crawl lands in
// <documents>/tvln/crawl.db, "list crawls", "ask" and "export" work on it, a crawl of a host
// that does not answer ends as a failure, and "exit" during a crawl waits for it in sight.
// Screenshots of the three moments are saved for a person to look at.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>

#include "core/command_processor.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "core/program_files.h"
#include "support/http_server.h"
#include "tarvelin_lib.h"
#include "widget_test_support.h"
#include "widgets/simple_frame.h"
#include "window_with_processor.h"

namespace tarvelin::gui::testing {

namespace {

void LogToConsole(const char* line) { post_output_with_newline(line); }

constexpr int kCrawlTimeoutMs = 60000;

// A loopback port on which nothing listens: a request to it is refused at once.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace

class FirstAuditTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    // A fresh account: only HOME says where things go.
    qputenv("HOME", home_.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    qputenv("XDG_DATA_HOME", (home_.path() + QStringLiteral("/.local/share")).toUtf8());
    qunsetenv("TVLN_MODEL_PATH");
    RouteSmallShop(site_);
    library_ = DlLibrary::open_first({TARVELIN_LIB_PATH});
    QVERIFY(library_ != nullptr);
    set_logging_callback_ =
        lookup_as<decltype(::set_logging_callback)>(*library_, "set_logging_callback");
    QVERIFY(set_logging_callback_ != nullptr);
    StartProgram();
  }

  void cleanupTestCase() {
    StopProgram();
    set_logging_callback_(nullptr);
  }

  void theFirstCrawlLandsInTheDocumentsFolder() {
    const std::filesystem::path documents = home_.path().toStdString() + "/Documents";
    QVERIFY(!std::filesystem::exists(documents));
    Submit("crawl " + site_.url("/"));
    QTRY_VERIFY_WITH_TIMEOUT(View().contains(QStringLiteral("Crawl Complete!\n")), kCrawlTimeoutMs);
    QVERIFY(window_->processor().WaitForCrawls(std::chrono::seconds(10)));
    const std::string database = (documents / "tvln" / "crawl.db").string();
    QVERIFY(std::filesystem::is_regular_file(database));
    QVERIFY(View().contains(QStringLiteral("Crawl data has been saved to: ") +
                            QString::fromStdString(database)));
    QVERIFY(!View().contains(QStringLiteral("Error")));
    QTRY_VERIFY(View().contains(QStringLiteral("to generate reports")));
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("first_crawl_fresh_account")));

    Submit("list crawls");
    QTRY_VERIFY(View().contains(QStringLiteral("Total: 1 crawl(s) found")));
    crawl_id_ = window_->frame()
                    .sessions()
                    .FindSession(window_->frame().sessions().activeSessionId())
                    ->crawlSessionId;
    QVERIFY(!crawl_id_.empty());
  }

  // Every question the help shows is answered about the session's crawl.
  void theHelpsQuestionsAreAnsweredAboutTheSessionsCrawl() {
    for (const char* question :
         {"ask how many pages did you find?", "ask top 5 slowest pages",
          "ask pages with ttfb slower than 1200ms", "ask show pages about cloud but not potato",
          "ask compare cloud vs potato topic page counts", "ask how many broken links were found?",
          "ask show trend of page counts"}) {
      Submit("clear");
      Submit(question);
      const QString text = View();
      QVERIFY2(text.contains(QStringLiteral("\nSession: ") + QString::fromStdString(crawl_id_) +
                             QStringLiteral("\n\nResult:\n  ")),
               qPrintable(text));
      // Neither the program's error nor the library's error answer.
      QVERIFY2(!text.contains(QStringLiteral("Error")), qPrintable(text));
      QVERIFY2(!text.contains(QStringLiteral("\"error\"")), qPrintable(text));
    }
  }

  void anHtmlReportIsExported() {
    Submit("clear");
    Submit("export html-folder");
    QTRY_VERIFY(View().contains(QStringLiteral("Success: Crawl exported successfully to ")));
    QVERIFY(View().contains(QStringLiteral("Found this session's crawl: ") +
                            QString::fromStdString(crawl_id_)));
  }

  // A host that does not answer: no success line, the reason in the error colour.
  void anUnreachableHostEndsAsAFailure() {
    window_->frame().NewAnalysis();
    const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    Submit("crawl " + url);
    QTRY_VERIFY_WITH_TIMEOUT(View().contains(QStringLiteral("Error: Crawl failed")),
                             kCrawlTimeoutMs);
    QVERIFY(window_->processor().WaitForCrawls(std::chrono::seconds(10)));
    const QString text = View();
    QVERIFY2(!text.contains(QStringLiteral("Crawl completed successfully")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Crawl Complete!")));
    QVERIFY(!text.contains(QStringLiteral("Next Steps")));
    QVERIFY(
        text.contains(QStringLiteral("CRAWL ERROR: No page was stored: the start URL gave no "
                                     "page")));
    const QColor error(255, 85, 85);
    QCOMPARE(
        LookOf(*window_->frame().output(), QStringLiteral("Error during crawl: No page"))->color,
        error);
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral("CRAWL ERROR: "))->color, error);
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral("Error analyzing page"))->color,
             error);
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("unreachable_host")));
    // The failed crawl is the session's no more than any other: questions stay on the last
    // crawl that stored a page.
    Submit("ask how many pages did you find?");
    QVERIFY(View().contains(QStringLiteral("Session: ") + QString::fromStdString(crawl_id_)));
  }

  // "exit" while a crawl runs: the window stays, says what it waits for, and closes when the
  // crawl has ended; the crawl's last lines reach the session's transcript.
  void exitDuringACrawlWaitsInSight() {
    tarvelin::testing::TestHttpServer slow;
    slow.route("GET", "/",
               tarvelin::testing::Response::html(
                   "<html><head><title>Slow</title></head><body><a href=\"/slow\">Slow</a>"
                   "</body></html>"));
    slow.route("GET", "/slow",
               tarvelin::testing::Response::html("<html><body>late</body></html>")
                   .after(std::chrono::minutes(1)));
    window_->frame().NewAnalysis();
    Submit("crawl " + slow.url("/"));
    QTRY_VERIFY_WITH_TIMEOUT(slow.request_count("/slow") > 0, kCrawlTimeoutMs);
    Submit("exit");
    QTRY_VERIFY(View().contains(QStringLiteral("Waiting for the running crawl to finish")));
    QVERIFY(window_->frame().isVisible());
    QVERIFY(window_->frame().waiting_to_close());
    QVERIFY2(View().contains(QStringLiteral("before closing (1 page stored so far). The window "
                                            "closes when it ends; nothing is lost.\n")),
             qPrintable(View()));
    QVERIFY(!window_->frame().prompt()->input()->isEnabled());
    QVERIFY(SaveScreenshot(window_->frame(), QStringLiteral("exit_during_crawl")));

    slow.stop();  // the slow page's answer is cut short: the crawl ends
    QTRY_VERIFY_WITH_TIMEOUT(!window_->frame().isVisible(), kCrawlTimeoutMs);
    QCOMPARE(window_->processor().running_crawls(), 0);
    window_->frame().ShutDown();
    const std::string id = window_->frame().sessions().activeSessionId();
    const FileContents transcript = ReadWholeFile(*window_->frame().sessions().TranscriptPath(id));
    QVERIFY(transcript.bytes.find("Crawl Complete!") != std::string::npos);
    // The session learnt its crawl before the window closed.
    QVERIFY(!window_->frame().sessions().FindSession(id)->crawlSessionId.empty());
  }

 private:
  void StartProgram() {
    window_ = std::make_unique<WindowWithProcessor>(*library_);
    set_logging_callback_(LogToConsole);
    window_->frame().resize(1100, 720);
    window_->frame().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window_->frame()));
  }

  void StopProgram() { window_.reset(); }

  QString View() {
    window_->frame().output()->ShowPending();
    return window_->frame().output()->toPlainText();
  }

  void Submit(const std::string& line) {
    SubmitLine(window_->frame(), QString::fromStdString(line));
  }

  QTemporaryDir home_;
  tarvelin::testing::TestHttpServer site_;
  std::string crawl_id_;
  std::unique_ptr<DlLibrary> library_;
  decltype(&::set_logging_callback) set_logging_callback_ = nullptr;
  std::unique_ptr<WindowWithProcessor> window_;
};

}  // namespace tarvelin::gui::testing

QTEST_MAIN(tarvelin::gui::testing::FirstAuditTest)
#include "first_audit_qtest.moc"
