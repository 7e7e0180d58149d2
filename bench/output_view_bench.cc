// How fast the console shows a crawl's log: 100,000 log lines posted from a worker thread the
// way the library's logging callback posts them (each line with its "\n" as one message; one
// line in ten carrying the catalogue's written-out colour codes), until the last line is
// in the view. Reports the time to show everything, the longest stretch in which the window
// thread could not answer an event ("max_stall_ms", measured by a 1 ms heartbeat timer), and
// the resident memory afterwards.
//
// The baseline shows the same log the way a window does that appends each posted piece (a line,
// then its "\n") with its own queued call and scrolls after each, as the rich-edit console did;
// "speedup" and "stall_ratio" compare the two in the same run. Runs on the offscreen platform
// unless QT_QPA_PLATFORM names another.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/ansi_runs.h"
#include "core/output_sink.h"
#include "widgets/output_view.h"
#include "widgets/qt_colors.h"

namespace {

using namespace tarvelin::gui;

struct OffscreenByDefault {
  OffscreenByDefault() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  }
};

// The application object of one benchmark run; the platform is chosen before it is built.
class App : OffscreenByDefault {
  int argc_ = 1;
  char name_[18] = "output_view_bench";
  char* argv_[2] = {name_, nullptr};
  QApplication app_{argc_, argv_};
};

std::string LogLine(int i) {
  if (i % 10 == 9) {
    return "\\x1b[92mCrawl completed successfully!\\x1b[0m Crawl ID: " + std::to_string(i);
  }
  return "Fetching URL: https://shop.example.com/catalogue/item-" + std::to_string(i) +
         " (TTFB: " + std::to_string(i % 300) + " ms)";
}

// The last line's text as the view shows it.
QString LastLineShown(int lines) {
  const std::string last = LogLine(lines - 1);
  return QString::fromStdString(
      parse_ansi_runs(last).front().text +
      (parse_ansi_runs(last).size() > 1 ? parse_ansi_runs(last).back().text : std::string()));
}

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

struct Showing {
  double total_ms = 0;
  double max_stall_ms = 0;
};

// Posts `lines` log lines from a worker thread with `post`, runs the window thread until
// `shown` says the last one is in the view, and times both.
Showing Measure(int lines, const std::function<void(const std::string&)>& post,
                const std::function<bool()>& shown) {
  QElapsedTimer clock;
  qint64 last_beat = 0;
  qint64 max_gap = 0;
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(1);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    max_gap = std::max(max_gap, now - last_beat);
    last_beat = now;
  });
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (shown()) loop.quit();
  });

  clock.start();
  heartbeat.start();
  poll.start();
  std::thread worker([&] {
    for (int i = 0; i < lines; ++i) post(LogLine(i));
  });
  loop.exec();
  const qint64 total = clock.nsecsElapsed();
  worker.join();
  return Showing{.total_ms = total / 1e6, .max_stall_ms = max_gap / 1e6};
}

Showing ShowBatched(int lines) {
  OutputView view;
  view.resize(1000, 600);
  view.show();
  QApplication::processEvents();
  set_program_sink(&view.sink());
  // The program has shown a command's echo before any crawl logs; the first text shaped in a
  // fresh view loads the fonts.
  post_output("> crawl https://shop.example.com\n", 0x00FFFF, true);
  post_output(LogLine(9).c_str(), 0, false);
  view.ShowPending();
  const QString last = LastLineShown(lines);
  const Showing showing = Measure(
      lines, [](const std::string& line) { post_output_with_newline(line.c_str()); },
      [&] { return view.document()->lastBlock().previous().text() == last; });
  set_program_sink(nullptr);
  return showing;
}

// One queued call per piece, each appending its runs and scrolling, with no line cap.
Showing ShowPieceByPiece(int lines) {
  QPlainTextEdit view;
  view.setReadOnly(true);
  view.resize(1000, 600);
  view.show();
  QApplication::processEvents();
  const QString last = LastLineShown(lines);
  const auto append = [&view](const std::string& text) {
    QTextCursor cursor(view.document());
    cursor.movePosition(QTextCursor::End);
    for (const AnsiRun& run : parse_ansi_runs(text)) {
      QTextCharFormat format;
      format.setForeground(ToQColor(run.color));
      format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
      cursor.insertText(QString::fromStdString(run.text), format);
    }
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  };
  return Measure(
      lines,
      [&](const std::string& line) {
        for (const std::string& text : {line, std::string("\n")}) {
          QMetaObject::invokeMethod(
              &view, [append, text] { append(text); }, Qt::QueuedConnection);
        }
      },
      [&] { return view.document()->lastBlock().previous().text() == last; });
}

void BM_OutputView_CrawlLog(benchmark::State& state) {
  const App app;
  const int lines = static_cast<int>(state.range(0));
  Showing batched;
  Showing baseline;
  for (auto _ : state) {
    batched = ShowBatched(lines);
    state.SetIterationTime(batched.total_ms / 1e3);
  }
  state.counters["resident_mb"] = ResidentMegabytes();
  baseline = ShowPieceByPiece(lines);
  state.counters["total_ms"] = batched.total_ms;
  state.counters["max_stall_ms"] = batched.max_stall_ms;
  state.counters["lines_per_s"] = lines / (batched.total_ms / 1e3);
  state.counters["baseline_total_ms"] = baseline.total_ms;
  state.counters["baseline_max_stall_ms"] = baseline.max_stall_ms;
  state.counters["speedup"] = baseline.total_ms / batched.total_ms;
  state.counters["stall_ratio"] = baseline.max_stall_ms / batched.max_stall_ms;
}

BENCHMARK(BM_OutputView_CrawlLog)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
