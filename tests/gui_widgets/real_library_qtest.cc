// The window against the real library: its version, and its log lines reaching the view
// through the logging callback.
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/command_processor.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "tarvelin_lib.h"
#include "widget_test_support.h"
#include "widgets/simple_frame.h"

namespace tarvelin::gui::testing {

namespace {

void LogToConsole(const char* line) { post_output_with_newline(line); }

}  // namespace

class RealLibraryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(config_home_.isValid());
    qputenv("XDG_CONFIG_HOME", config_home_.path().toUtf8());
    library_ = DlLibrary::open_first({"lib/does-not-exist.so", TARVELIN_LIB_PATH});
    QVERIFY(library_ != nullptr);
    QVERIFY(DlLibrary::open_first({"lib/does-not-exist.so"}) == nullptr);
    frame_ = std::make_unique<CSimpleFrame>();
    processor_ = std::make_unique<CommandProcessor>(*library_, program_sink_, *frame_);
    frame_->SetCommandProcessor(processor_.get());
    set_program_sink(&frame_->output()->sink());
    set_logging_callback_ =
        lookup_as<decltype(::set_logging_callback)>(*library_, "set_logging_callback");
    QVERIFY(set_logging_callback_ != nullptr);
    set_logging_callback_(LogToConsole);
    frame_->show();
  }

  void cleanupTestCase() {
    frame_->ShutDown();
    set_logging_callback_(nullptr);
    set_program_sink(nullptr);
    frame_.reset();
    processor_.reset();
  }

  void versionComesFromTheLibrary() {
    QCOMPARE(processor_->effective_config().user_agent, std::string("Tarvelin Crawler v26.11.18"));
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
    QCOMPARE(LookOf(*frame_->output(), QStringLiteral("Warning: could not"))->color,
             QColor(255, 165, 0));
  }

  void unknownLinesAreReportedWhileTheLibraryHasNoMetricsEngine() {
    if (library_->lookup("query_crawl_metrics_nl_ffi") != nullptr) {
      QSKIP("the library answers questions");
    }
    Submit("what is this");
    QTRY_VERIFY(View().contains(QStringLiteral("Error: Unknown command 'what is this'")));
  }

 private:
  QString View() { return frame_->output()->toPlainText(); }

  void Submit(const char* line) { SubmitLine(*frame_, QString::fromUtf8(line)); }

  QTemporaryDir config_home_;
  std::unique_ptr<DlLibrary> library_;
  decltype(&::set_logging_callback) set_logging_callback_ = nullptr;
  ProgramSink program_sink_;
  std::unique_ptr<CSimpleFrame> frame_;
  std::unique_ptr<CommandProcessor> processor_;
};

}  // namespace tarvelin::gui::testing

QTEST_MAIN(tarvelin::gui::testing::RealLibraryTest)
#include "real_library_qtest.moc"
