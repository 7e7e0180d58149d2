// Runs the body of a C export so that nothing thrown crosses the C boundary: a failure becomes
// the export's failure value (NULL, 0, false, or no effect). Every export whose body can throw
// goes through guarded(), either itself or through the shared helper it delegates to; bodies
// that only read or write a field of the record or call noexcept functions need none.
#pragma once

#include <utility>

namespace tarvelin::ffi {

template <typename Result, typename Body>
Result guarded(Result on_failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return on_failure;
  }
}

template <typename Body>
void guarded(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace tarvelin::ffi
