// Internal: ASCII case folding, the only case rule HTML applies to names and to the
// attribute values its selectors compare case-insensitively.
#pragma once

#include "base/ascii_case.h"

namespace tarvelin::base::html::detail {

using base::ascii_lower;
using base::equals_ascii_ci;
using base::to_ascii_lower;

}  // namespace tarvelin::base::html::detail
