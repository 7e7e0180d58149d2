/*
 * Catches the std::system_error of a failed thread start and returns its code as a plain value,
 * which can then be worded for messages.
 */
#include "base/thread_start.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace tarvelin::base {

StartedThread start_thread(std::function<void()> body) {
  try {
    return {std::thread(std::move(body)), 0};
  } catch (const std::system_error& error) {
    // Zero means the thread runs, so a failure with code 0 is reported as EAGAIN.
    return {std::thread(), error.code().value() != 0 ? error.code().value() : EAGAIN};
  }
}

std::string thread_start_failure_text(int error) {
  return std::string("no thread could be started: ") + std::strerror(error);
}

}  // namespace tarvelin::base
