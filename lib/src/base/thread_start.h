// Starting a thread as a value: the thread, or the errno that kept it from starting, so that a
// caller can tell a process that may run no more threads from any other failure.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace tarvelin::base {

struct StartedThread {
  std::thread thread;
  // 0 when the thread runs; else why it could not start (EAGAIN where the process or its user
  // may run no more threads).
  int error = 0;
};

// What starts a thread running `body`. Those that start threads take one, so that a test can
// refuse some starts.
using ThreadStarter = std::function<StartedThread(std::function<void()> body)>;

// Starts a std::thread.
StartedThread start_thread(std::function<void()> body);

// The text of a thread start that failed with `error`:
// "no thread could be started: Resource temporarily unavailable".
std::string thread_start_failure_text(int error);

}  // namespace tarvelin::base
