#include "base/process_ids.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvelin::base {
namespace {

// A child that has ended but is not yet reaped is still listed; once reaped it is gone.
TEST(ProcessIds, ListThisProcessAndAnUnreapedChildUntilItIsReaped) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);

  EXPECT_THAT(process_ids(), ::testing::IsSupersetOf({::getpid(), child}));
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_THAT(process_ids(), ::testing::Not(::testing::Contains(child)));
}

}  // namespace
}  // namespace tarvelin::base
