/*
 * Runs the current googletest test again in a new process of the same program and reports how it
 * ended. The parent hands over its plan in an environment variable, with a filter that names the
 * test; the child reads it through child_plan() and leaves through exit_child(), whose status
 * run_in_child() returns.
 */
#include "support/test_in_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

extern char** environ;

namespace tarvelin::testing {
namespace {

constexpr const char* kPlanVariable = "TARVELIN_TEST_CHILD_PLAN";

}  // namespace

std::optional<std::string> child_plan() {
  const char* plan = std::getenv(kPlanVariable);
  if (plan == nullptr) return std::nullopt;
  return std::string(plan);
}

int run_in_child(const std::string& plan, const std::filesystem::path& output) {
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  std::string program = "/proc/self/exe";
  std::string filter = std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name();
  std::vector<char*> argv = {program.data(), filter.data(), nullptr};
  std::string plan_entry = std::string(kPlanVariable) + "=" + plan;
  // The plan goes ahead of the inherited entries, so getenv finds it first even if this process
  // was given one itself.
  std::vector<char*> envp = {plan_entry.data()};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // A shard of the test process's tests could leave out the one the child is to run.
    const std::string_view variable(*entry);
    if (!variable.starts_with("GTEST_SHARD_INDEX=") &&
        !variable.starts_with("GTEST_TOTAL_SHARDS=")) {
      envp.push_back(*entry);
    }
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in this order: stderr becomes a copy of the opened stdout, so both share one
  // file offset and do not overwrite each other.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  // A child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void exit_child() {
  // _exit does not flush stdio, so buffered output would be lost without this.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace tarvelin::testing
