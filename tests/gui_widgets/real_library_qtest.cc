// The window against the real library: its version, its log lines reaching the view through
// the logging callback, its answers to questions about a stored loopback crawl, and a free line
// its interpreter resolves with high confidence once a sentence model is installed.
#include <sqlite3.h>

#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/command_processor.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "support/bert_model_fixture.h"
#include "support/http_server.h"
#include "tarvelin_lib.h"
#include "widget_test_support.h"
#include "widgets/simple_frame.h"
#include "window_with_processor.h"

namespace tarvelin::gui::testing {

namespace {

void LogToConsole(const char* line) { post_output_with_newline(line); }

// What the crawl database holds for its one session, read with SQLite itself: its pages (the
// rows that are not site findings) and those among them that answered with an error.
struct StoredCrawl {
  std::string session_id;
  int pages = 0;
  int error_pages = 0;
};

StoredCrawl ReadCrawlDatabase(const std::string& database_path) {
  StoredCrawl stored;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT crawl_session_id, SUM(crawl_config NOT IN "
                       "('{\"ai_readiness\":true}', '{\"field_vitals\":true}')), "
                       "SUM(status_code >= 400) FROM pages GROUP BY crawl_session_id",
                       -1, &statement, nullptr);
    // Exactly one session: a second row leaves the record empty.
    if (sqlite3_step(statement) == SQLITE_ROW) {
      stored.session_id = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      stored.pages = sqlite3_column_int(statement, 1);
      stored.error_pages = sqlite3_column_int(statement, 2);
      if (sqlite3_step(statement) != SQLITE_DONE) stored = {};
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return stored;
}

}  // namespace

class RealLibraryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(config_home_.isValid());
    qputenv("XDG_CONFIG_HOME", config_home_.path().toUtf8());
    // No sentence model is installed, so lines without a lexical cue are the metrics engine's.
    qputenv("XDG_DATA_HOME", config_home_.path().toUtf8());
    qunsetenv("TVLN_MODEL_PATH");
    RouteSmallShop(site_);
    library_ = DlLibrary::open_first({"lib/does-not-exist.so", TARVELIN_LIB_PATH});
    QVERIFY(library_ != nullptr);
    QVERIFY(DlLibrary::open_first({"lib/does-not-exist.so"}) == nullptr);
    window_ = std::make_unique<WindowWithProcessor>(*library_);
    set_logging_callback_ =
        lookup_as<decltype(::set_logging_callback)>(*library_, "set_logging_callback");
    QVERIFY(set_logging_callback_ != nullptr);
    set_logging_callback_(LogToConsole);
    window_->frame().show();
  }

  void cleanupTestCase() {
    window_.reset();
    set_logging_callback_(nullptr);
  }

  void versionComesFromTheLibrary() {
    QCOMPARE(window_->processor().effective_config().user_agent,
             std::string("Tarvelin Crawler v26.11.18"));
    Submit("version");
    QTRY_VERIFY(View().contains(QStringLiteral("Tarvelin Version: 26.11.18\n")));
  }

  void aLogFileThatCannotOpenIsReportedByBoth() {
    Submit("set log-file /nonexistent-folder/tarvelin.log");
    QTRY_VERIFY(View().contains(
        QStringLiteral("Warning: could not open log file: /nonexistent-folder/tarvelin.log\n")));
    // The library's own reason arrives through its logging callback, before the warning.
    const QString text = View();
    const qsizetype reason = text.indexOf(QStringLiteral("Could not open log file"));
    QVERIFY(reason >= 0);
    QVERIFY(reason < text.indexOf(QStringLiteral("Warning: could not open log file")));
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral("Warning: could not"))->color,
             QColor(255, 165, 0));
  }

  // A crawl of a loopback site stored by the real library; the questions below ask about it.
  void aLoopbackCrawlIsStored() {
    std::filesystem::create_directories(OutputDir());
    Submit("set output-dir " + OutputDir());
    Submit("set rate-limit 0");
    Submit("set disable-external-links true");
    Submit("crawl " + site_.url("/"));
    QTRY_VERIFY_WITH_TIMEOUT(View().contains(QStringLiteral("Crawl Complete!\n")), 60000);
    QVERIFY(window_->processor().WaitForCrawls(std::chrono::seconds(10)));
    stored_ = ReadCrawlDatabase(OutputDir() + "/crawl.db");
    QVERIFY(!stored_.session_id.empty());
    // The shop's three pages and its missing one; the crawl's site checks store findings, which
    // are no pages.
    QCOMPARE(stored_.pages, 4);
    QCOMPARE(stored_.error_pages, 1);
  }

  // Questions asked with "ask", and a free line the interpreter leaves to the metrics engine,
  // print the library's answer about the stored crawl.
  void questionsPrintTheLibrarysAnswer_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("metric");
    QTest::addColumn<bool>("errors_only");
    QTest::newRow("ask page count")
        << QStringLiteral("ask how many pages did you find?")
        << QStringLiteral("how many pages did you find?") << QStringLiteral("page_count") << false;
    QTest::newRow("ask broken pages") << QStringLiteral("ask how many pages are broken?")
                                      << QStringLiteral("how many pages are broken?")
                                      << QStringLiteral("broken_or_error_pages") << true;
    QTest::newRow("free line") << QStringLiteral("pages in my audit")
                               << QStringLiteral("pages in my audit")
                               << QStringLiteral("page_count") << false;
  }

  void questionsPrintTheLibrarysAnswer() {
    QFETCH(QString, line);
    QFETCH(QString, question);
    QFETCH(QString, metric);
    QFETCH(bool, errors_only);
    QVERIFY(!stored_.session_id.empty());
    Submit("clear");
    SubmitLine(window_->frame(), line);
    const int value = errors_only ? stored_.error_pages : stored_.pages;
    QTRY_VERIFY(View().contains(QStringLiteral("Metric: ")));
    const QString text = View();
    QVERIFY2(text.contains(QStringLiteral("Querying: ") + question + QStringLiteral("\nSession: ") +
                           QString::fromStdString(stored_.session_id) +
                           QStringLiteral("\n\nResult:\n  ") + QString::number(value) +
                           QStringLiteral("\n  Metric: ") + metric + QStringLiteral("\n")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Interpreted: ")));
    QVERIFY(!text.contains(QStringLiteral("Error")));
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral("Result:"))->color,
             QColor(78, 201, 176));
  }

  // With a sentence model installed, a line without a lexical cue that matches one of the
  // interpreter's anchors is resolved with high confidence and acts: this scope request switches
  // external links off. The model has the real shape and random weights, so only the anchor's
  // own wording is similar enough; it is found through the model-path variable.
  void aLineResolvedWithHighConfidenceActs() {
    QTemporaryDir model_dir;
    QVERIFY(model_dir.isValid());
    tarvelin::testing::write_safetensors(
        model_dir.filePath(QStringLiteral("model.safetensors")).toStdString(),
        tarvelin::testing::random_bert_weights(tarvelin::testing::full_shape_config(), 1));
    Submit("set disable-external-links false");
    QVERIFY(!window_->processor().effective_config().disable_external_links);
    Submit("clear");
    qputenv("TVLN_MODEL_PATH", model_dir.path().toUtf8());
    // Loading the model and embedding the anchors may take a while on a busy machine.
    window_->frame().prompt()->input()->setText(QStringLiteral("stay on this site only"));
    QTest::keyClick(window_->frame().prompt()->input(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->frame().busy(), 60000);
    qunsetenv("TVLN_MODEL_PATH");
    const QString text = View();
    QVERIFY2(text.contains(
                 QStringLiteral("Interpreted: intent \"set_safety_flags\" (high confidence)\n")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Set disable-external-links to true\n")));
    QVERIFY(!text.contains(QStringLiteral("Querying: ")));
    QVERIFY(window_->processor().effective_config().disable_external_links);
    QCOMPARE(LookOf(*window_->frame().output(), QStringLiteral("high"))->color, QColor(0, 255, 0));
  }

 private:
  QString View() { return window_->frame().output()->toPlainText(); }

  void Submit(const std::string& line) {
    SubmitLine(window_->frame(), QString::fromStdString(line));
  }

  std::string OutputDir() const { return config_home_.path().toStdString() + "/reports"; }

  QTemporaryDir config_home_;
  tarvelin::testing::TestHttpServer site_;
  StoredCrawl stored_;
  std::unique_ptr<DlLibrary> library_;
  decltype(&::set_logging_callback) set_logging_callback_ = nullptr;
  std::unique_ptr<WindowWithProcessor> window_;
};

}  // namespace tarvelin::gui::testing

QTEST_MAIN(tarvelin::gui::testing::RealLibraryTest)
#include "real_library_qtest.moc"
