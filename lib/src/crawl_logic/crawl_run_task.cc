#include "crawl_logic/crawl_run_task.h"

#include <cstdio>
#include <exception>
#include <string>

#include "crawl_logic/crawl_run.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/log/log_sink.h"

namespace tarvelin {
namespace {

constexpr std::string_view kUnknownFault = "Unknown panic occurred";

void write_to_stderr(const std::string& report) {
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// The report goes out three ways: as it stands to the log file, the host callback and standard
// error, and translated under `key` with `detail` alone.
void report(const std::string& text, std::string_view key, std::string_view detail) {
  log_record(LogLevel::kError, kCrawlEntryLogTarget, text);
  log_sink(text);
  log_error_with(key, {{"error", detail}});
  write_to_stderr(text);
}

void report_fault(std::string_view message) noexcept {
  // Nothing may leave the C boundary, not even a fault of the report itself.
  try {
    report("PANIC in run_crawl_with_config: " + std::string(message), "log.panic_in_run_crawl",
           message);
  } catch (...) {
  }
}

}  // namespace

void crawl_task(const CrawlConfig& config) {
  CrawlRunResult<std::string> result = run_crawl(config, std::nullopt);
  if (result) return;
  const std::string& error = result.error().message;
  report("CRAWL ERROR: " + error, "log.crawl_failed_in_run_crawl", error);
}

void guard_crawl_faults(const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const std::exception& fault) {
    report_fault(fault.what());
  } catch (...) {
    report_fault(kUnknownFault);
  }
}

}  // namespace tarvelin
