// Process environment access. glibc's getenv and setenv are not safe against each other, so
// every read and write of the environment by the library goes through these functions, which
// share one mutex.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::base {

// The variable's value, or nullopt when it is not set or the name is invalid.
std::optional<std::string> env_get(std::string_view name);

// Sets the variable. Returns false when the name is empty, holds '=' or NUL, or the value
// holds NUL.
bool env_set(std::string_view name, std::string_view value);

// Removes the variable (a missing one is not an error). Returns false for an invalid name.
bool env_remove(std::string_view name);

// Holds the environment mutex, for code that calls a C function that reads the environment
// itself (tzset, localtime_r, spawning a child with `environ`). Do not call env_get, env_set
// or env_remove while holding it.
std::unique_lock<std::mutex> lock_environment();

}  // namespace tarvelin::base
