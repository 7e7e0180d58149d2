// Tarvelin: the desktop console of the site-audit library.
#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <cstdio>
#include <memory>

#include "core/command_processor.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "tarvelin_lib.h"
#include "widgets/simple_frame.h"

// The program's output functions, exported so that the library (or any plug-in) can print to
// the console. Each copies the text and queues it for the window; none waits for the window.
extern "C" {

__attribute__((visibility("default"))) void push_output(const char* text) {
  tarvelin::gui::post_output(text, 0, false);
}

__attribute__((visibility("default"))) void push_output_colored(const char* text, int color) {
  tarvelin::gui::post_output(text, static_cast<tarvelin::gui::ColorRef>(color), true);
}

__attribute__((visibility("default"))) void push_output_with_newline(const char* text) {
  tarvelin::gui::post_output_with_newline(text);
}

}  // extern "C"

namespace {

constexpr char kLibraryFile[] = "libtarvelin_lib.so";

// Under the current directory first, then beside the program.
std::unique_ptr<tarvelin::gui::DlLibrary> LoadLibrary() {
  const std::string program_folder = QCoreApplication::applicationDirPath().toStdString();
  return tarvelin::gui::DlLibrary::open_first(
      {std::string("lib/") + kLibraryFile, program_folder + "/lib/" + kLibraryFile});
}

// A message box needs a screen to show on; with none (the offscreen platform) the message only
// goes to the standard error stream, which it always reaches.
void ReportLoadFailure() {
  const QString message = QStringLiteral("Failed to load %1").arg(QLatin1String(kLibraryFile));
  std::fprintf(stderr, "%s\n", message.toUtf8().constData());
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvelin"));
  QApplication::setApplicationVersion(QStringLiteral("26.11.18"));

  const std::unique_ptr<tarvelin::gui::DlLibrary> library = LoadLibrary();
  if (library == nullptr) {
    ReportLoadFailure();
    return 1;
  }

  // Start-up order: the window (which loads the sessions), the processor (which reads the
  // library's version and the configuration file), the sessions attached to the processor, and
  // last the library's log lines into the window. The window's output view takes output from
  // the start, so problems with the program's own files are shown.
  tarvelin::gui::ProgramSink program_sink;
  auto frame = std::make_unique<tarvelin::gui::CSimpleFrame>();
  tarvelin::gui::set_program_sink(&frame->output()->sink());
  auto processor =
      std::make_unique<tarvelin::gui::CommandProcessor>(*library, program_sink, *frame);
  frame->SetCommandProcessor(processor.get());
  frame->show();
  frame->prompt()->input()->setFocus();
  if (auto set_logging_callback = tarvelin::gui::lookup_as<decltype(::set_logging_callback)>(
          *library, "set_logging_callback")) {
    set_logging_callback(push_output_with_newline);
  }

  const int exit_code = QApplication::exec();

  // The window is closed. A command or a crawl still running keeps the processor and the
  // library in use: they go only when all have returned, the library last. The crawls' last
  // lines still reach the session's transcript.
  frame->ShutDown();
  if (processor->running_crawls() > 0) {
    std::fprintf(stderr, "Waiting for the running crawls to finish...\n");
    while (!processor->WaitForCrawls(std::chrono::milliseconds(20))) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    frame->ShutDown();
  }
  tarvelin::gui::set_program_sink(nullptr);
  frame.reset();
  processor.reset();
  return exit_code;
}
