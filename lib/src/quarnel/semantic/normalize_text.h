// Reduces a text to the form in which two texts are compared word for word.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::semantic {

// Only letters, digits and white space kept (other characters vanish without a gap, so
// "what's" becomes "whats"), runs of white space folded to single spaces with none at either
// end, then lower-cased by the full Unicode rules. Ill-formed UTF-8 loses its bad bytes.
std::string normalize_text(std::string_view text);

}  // namespace tarvelin::semantic
