#include "quarnel/output/safe_names.h"

#include <cstddef>

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin {

std::string retain_alphanumeric(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = base::next_code_point(text, pos);
    if (base::is_alphanumeric(c)) base::append_utf8(out, c);
  }
  return out;
}

}  // namespace tarvelin
