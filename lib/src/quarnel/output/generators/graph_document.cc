#include "quarnel/output/generators/graph_document.h"

#include <cmath>
#include <optional>

#include "base/number.h"
#include "quarnel/output/template_store.h"

namespace tarvelin::output {

void write_float(JsonTextWriter& writer, float value) {
  if (!std::isfinite(value)) {
    writer.null_value();
    return;
  }
  // The float's shortest text read as a double has that same text as its shortest form: a
  // decimal of at most 9 significant digits survives the round trip through a double.
  const std::optional<double> widened = base::parse_strict_f64(base::format_float(value));
  writer.double_value(widened.value_or(static_cast<double>(value)));
}

std::string script_safe_json(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (const char c : json) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

OutputStatus fill_graph_template(std::string_view template_name, std::string_view json,
                                 std::string& page) {
  auto source = template_source(template_name);
  if (!source) return OutputStatus::failure(source.error().message);
  constexpr std::string_view kMarker = "{json_data}";
  const std::string& text = *source;
  page.clear();
  page.reserve(text.size() + json.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(kMarker); at != std::string::npos;
       at = text.find(kMarker, from)) {
    page.append(text, from, at - from);
    page.append(json);
    from = at + kMarker.size();
  }
  page.append(text, from, std::string::npos);
  return OutputStatus::success();
}

}  // namespace tarvelin::output
