/*
 * Escapes text for markup by copying the stretches between special characters whole.
 */
#include "base/template/html_escape.h"

namespace tarvelin::base::tmpl {

void append_html_escaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  // Going byte by byte is enough, since the five characters are ASCII and never occur inside a
  // longer UTF-8 sequence.
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view replacement;
    switch (text[i]) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '"':
        replacement = "&#34;";
        break;
      case '\'':
        replacement = "&#39;";
        break;
      default:
        continue;
    }
    out.append(text, start, i - start);
    out += replacement;
    // `start` marks the first byte not yet written.
    start = i + 1;
  }
  out.append(text, start, std::string_view::npos);
}

}  // namespace tarvelin::base::tmpl
