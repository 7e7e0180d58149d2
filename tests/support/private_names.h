// A process's own view of name lookup and of /proc, as a sandbox might give it: a mount
// namespace of its own in which test host names resolve to 127.0.0.1 from /etc/hosts, no name
// server can be reached, and /proc may be hidden. Nothing of it is seen outside the process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvelin::testing {

// Moves the calling process into a mount namespace of its own where each of `names` resolves
// to 127.0.0.1, through a hosts file written into `folder`, and the name server is 127.0.0.1,
// where none listens. Returns an empty text, or why it could not be done.
std::string use_private_names(const std::vector<std::string>& names,
                              const std::filesystem::path& folder);

// Within that namespace, makes /proc an empty folder. Returns an empty text, or why it could
// not be done.
std::string hide_proc();

}  // namespace tarvelin::testing
