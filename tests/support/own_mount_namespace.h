// A mount namespace of the calling process's own, in which test fixtures lay files over system
// ones (the hosts file, the certificate folder) that no other process sees.
#pragma once

#include <filesystem>
#include <string>

namespace tarvelin::testing {

// Moves the calling process into a new mount namespace, a copy of the one it was in (so what
// an earlier call laid over stays), from which no mount reaches back. Returns an empty text,
// or why it could not be done.
std::string enter_own_mount_namespace();

// Lays `source` over `target` (a file over a file, a folder over a folder) in the process's
// mount namespace. Returns an empty text, or why it could not be done.
std::string lay_over(const std::filesystem::path& source, const std::filesystem::path& target);

// The failed step's name with the system's reason for the last error.
std::string system_failure(const std::string& step);

}  // namespace tarvelin::testing
