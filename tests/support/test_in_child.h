// A test that needs a process of its own for part of its work (say, one whose descriptor
// limit it lowers) runs again in a new process of this program: the test process starts it
// with a plan, the child finds the plan at the top of the test, does that work and ends with
// exit_child(). The child runs the same test, so its assertions are the test's own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvelin::testing {

// The plan this process was started with, or none in the test process itself.
std::optional<std::string> child_plan();

// Runs the current test in a new process of this program with `plan`, the standard streams
// its only open descriptors, both written to `output`. Returns its exit status (128 plus the
// signal's number when a signal ended it), or -1 when it could not be started.
int run_in_child(const std::string& plan, const std::filesystem::path& output);

// Ends the child, with status 1 when the test failed in it and 0 otherwise. Exit handlers do
// not run: the child leaves the test process's files and checks to the test process.
[[noreturn]] void exit_child();

}  // namespace tarvelin::testing
