// How the browser controller reports a failed operation: a display text that says what went
// wrong, and the deadline every wait of the controller ends by.
#pragma once

#include <chrono>
#include <string>

#include "base/result.h"

namespace tarvelin::browser {

struct BrowserError {
  std::string message;
};

template <typename T>
using BrowserResult = base::Result<T, BrowserError>;

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline deadline_after(std::chrono::milliseconds timeout) {
  return std::chrono::steady_clock::now() + timeout;
}

}  // namespace tarvelin::browser
