// The escaping of substituted values in HTML and XML templates.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::base::tmpl {

// Appends `text` with & < > " ' written as &amp; &lt; &gt; &#34; &#39;, which keeps it text
// in element content and in attribute values quoted either way.
void append_html_escaped(std::string& out, std::string_view text);

inline std::string html_escaped(std::string_view text) {
  std::string out;
  append_html_escaped(out, text);
  return out;
}

}  // namespace tarvelin::base::tmpl
