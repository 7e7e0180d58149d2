// A worker pool whose threads cannot all start: the jobs go to those that run, and only where
// none runs is a job refused, with the errno that kept its thread from starting, and never run.
#include "quarnel/crawler/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/thread_start.h"

namespace tarvelin::crawler {
namespace {

struct PoolCase {
  const char* name;
  // Starts of a thread allowed before every later one is refused (EAGAIN).
  std::size_t allowed;
  // What submit returns for each of three jobs.
  std::vector<int> submitted;
  std::size_t ran;
};

void PrintTo(const PoolCase& c, std::ostream* out) { *out << c.name; }

class WorkerPoolStartTest : public ::testing::TestWithParam<PoolCase> {};

TEST_P(WorkerPoolStartTest, OnlyAJobNoThreadCanTakeIsRefused) {
  const PoolCase& c = GetParam();
  auto starts = std::make_shared<std::atomic<std::size_t>>(0);
  std::atomic<std::size_t> ran{0};
  std::vector<int> submitted;
  {
    WorkerPool pool(3, [starts, allowed = c.allowed](std::function<void()> body) {
      if ((*starts)++ >= allowed) return base::StartedThread{{}, EAGAIN};
      return base::start_thread(std::move(body));
    });
    for (int i = 0; i < 3; ++i) submitted.push_back(pool.submit([&ran] { ++ran; }));
  }
  EXPECT_EQ(submitted, c.submitted);
  EXPECT_EQ(ran, c.ran);
}

INSTANTIATE_TEST_SUITE_P(Starts, WorkerPoolStartTest,
                         ::testing::Values(PoolCase{"EveryThreadStarts", 3, {0, 0, 0}, 3},
                                           PoolCase{"OnlyTheFirstStarts", 1, {0, 0, 0}, 3},
                                           PoolCase{"NoneStarts", 0, {EAGAIN, EAGAIN, EAGAIN}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::crawler
