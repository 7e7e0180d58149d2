// Descriptors a test holds as a host program would, to leave its process only a few free.
#pragma once

#include <cstddef>
#include <vector>

#include "base/unique_fd.h"

namespace tarvelin::testing {

// Opens /dev/null until only `left_free` descriptors of the process's limit are free (none
// with 0); they close when the vector dies.
std::vector<base::UniqueFd> hold_descriptors_leaving(std::size_t left_free);

}  // namespace tarvelin::testing
