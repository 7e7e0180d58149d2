#include "base/env.h"

#include <cstdlib>

namespace tarvelin::base {
namespace {

std::mutex& environment_mutex() {
  static std::mutex mutex;
  return mutex;
}

// A name with '=' would make getenv match a longer variable ("A=B" finds "A=B=1"), and one with
// NUL would be cut short by the C interface.
bool is_valid_name(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos;
}

bool is_valid_value(std::string_view value) { return value.find('\0') == std::string_view::npos; }

}  // namespace

std::unique_lock<std::mutex> lock_environment() {
  return std::unique_lock<std::mutex>(environment_mutex());
}

std::optional<std::string> env_get(std::string_view name) {
  if (!is_valid_name(name)) return std::nullopt;
  const std::string key(name);
  const auto lock = lock_environment();
  // Copied under the lock: a later setenv may free the storage getenv points into.
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool env_set(std::string_view name, std::string_view value) {
  if (!is_valid_name(name) || !is_valid_value(value)) return false;
  const std::string key(name);
  const std::string text(value);
  const auto lock = lock_environment();
  return ::setenv(key.c_str(), text.c_str(), 1) == 0;
}

bool env_remove(std::string_view name) {
  if (!is_valid_name(name)) return false;
  const std::string key(name);
  const auto lock = lock_environment();
  return ::unsetenv(key.c_str()) == 0;
}

}  // namespace tarvelin::base
