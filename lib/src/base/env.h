// Process environment access. glibc's getenv and setenv are not safe against each other, so
// every read and write of the environment by the library goes through these functions, which
// share one mutex.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::base {

// The variable's value, or nullopt when it is not set.
std::optional<std::string> env_get(std::string_view name);

// Sets the variable. Returns false when the name is empty, holds '=' or NUL, or the value
// holds NUL.
bool env_set(std::string_view name, std::string_view value);

// Removes the variable (a missing one is not an error). Returns false for an invalid name.
bool env_remove(std::string_view name);

}  // namespace tarvelin::base
