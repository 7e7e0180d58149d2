// Text helpers that turn URLs and names into safe parts of file names and identifiers.
// "Alphanumeric" is Unicode's sense: Alphabetic, or a number (Nd, Nl, No).
#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// Only the alphanumeric characters of `text`, in order ("Full-Audit 2!" gives "FullAudit2").
// Ill-formed UTF-8 never yields a character: its bytes decode to U+FFFD, which is dropped.
std::string retain_alphanumeric(std::string_view text);

}  // namespace tarvelin
