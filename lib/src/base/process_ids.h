// The processes of this machine, as /proc lists them.
#pragma once

#include <sys/types.h>

#include <vector>

namespace tarvelin::base {

// The ids of the processes that exist now (zombies included); empty when /proc cannot be read.
// Processes may start and end while the list is read.
std::vector<pid_t> process_ids();

}  // namespace tarvelin::base
