// The crawl entry's reports of an internal fault, as the log file, the host callback and
// standard error receive them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <stdexcept>
#include <string>
#include <vector>

#include "crawl_logic/crawl_run_task.h"
#include "support/log_lines.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;

// Passes callables that throw or return to guard_crawl_faults and compares what reaches each
// output. Each fault case pairs a body with the message its reports must end in, and every output
// is set up before the body runs and read after it.
struct FaultCase {
  std::function<void()> body;
  std::string message;
};

class CrawlFaultTest : public LogTest {};

TEST_F(CrawlFaultTest, AnyThrownFaultIsReportedThreeWaysAndGoesNoFurther) {
  const std::vector<FaultCase> cases = {
      {[] { throw std::runtime_error("the state broke"); }, "the state broke"},
      {[] { throw 42; }, "Unknown panic occurred"},
  };
  for (const FaultCase& c : cases) {
    // Both cases share one fixture, so lines left from the first would break the exact match in
    // the second.
    host_.clear();
    const std::string log_path = open_file("faults.log");
    ::testing::internal::CaptureStderr();
    guard_crawl_faults(c.body);
    const std::string stderr_text = ::testing::internal::GetCapturedStderr();
    set_log_file_setting("");

    const std::string report = "PANIC in run_crawl_with_config: " + c.message;
    EXPECT_THAT(received_lines(), ElementsAre(report, "Panic occurred in run_crawl: " + c.message));
    // Standard error gets only the first of the two reports.
    EXPECT_EQ(stderr_text, report + "\n");
    std::vector<std::string> file_lines;
    for (const std::string& line : split_lines(testing::TempDir::read(log_path))) {
      file_lines.push_back(file_line_rest(line));
    }
    EXPECT_THAT(file_lines,
                ElementsAre("[ERROR] tarvelin_lib::ffi::config: " + report,
                            "[ERROR] tarvelin_lib::quarnel::log: Panic occurred in run_crawl: " +
                                c.message));
    // The next case opens the same file name and must not find these lines in it.
    std::filesystem::remove(log_path);
  }
}

TEST_F(CrawlFaultTest, ABodyThatReturnsReportsNothing) {
  // The flag shows that the body ran; a guard that skipped it would also report nothing.
  bool ran = false;
  guard_crawl_faults([&ran] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(received_lines().empty());
}

}  // namespace
}  // namespace tarvelin
