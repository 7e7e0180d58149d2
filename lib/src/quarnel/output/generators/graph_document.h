// The pieces shared by the graph data files and the graph pages: 32-bit floats in their
// shortest text, JSON that can stand inside a script element, and the page templates filled
// with a graph document.
#pragma once

#include <string>
#include <string_view>

#include "base/json/json_text_writer.h"
#include "quarnel/output/output_status.h"

namespace tarvelin::output {

// The shortest decimal that reads back as the same 32-bit value, always with a fraction
// (5.0, 0.35); a value that is not finite as null.
void write_float(JsonTextWriter& writer, float value);

// `json` with every '<', '>' and '&' written as \u003c, \u003e and \u0026. Outside strings
// JSON holds none of the three, so the text keeps its meaning and cannot end a script element.
std::string script_safe_json(std::string_view json);

// The template `template_name` (from the template folder or built in) with every "{json_data}"
// replaced by `json`, in `page`; the template store's error otherwise.
OutputStatus fill_graph_template(std::string_view template_name, std::string_view json,
                                 std::string& page);

}  // namespace tarvelin::output
