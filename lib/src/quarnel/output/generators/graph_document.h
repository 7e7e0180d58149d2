// The pieces shared by the graph data files and the graph pages: 32-bit floats in their
// shortest text, the graph document written as it is built, and the graph page around it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json_text_writer.h"
#include "quarnel/output/output_status.h"
#include "quarnel/output/text_sink.h"

namespace tarvelin::output {

// The shortest decimal that reads back as the same 32-bit value, always with a fraction
// (5.0, 0.35); a value that is not finite as null.
void write_float(JsonTextWriter& writer, float value);

// A graph document written compactly to a sink as it is built. Inside strings every '<', '>'
// and '&' is written as \u003c, \u003e and \u0026; JSON holds none of the three elsewhere, so
// the text keeps its meaning and cannot end the script element it stands in. Strings and
// numbers follow the rules of JsonTextWriter.
class GraphJsonWriter {
 public:
  explicit GraphJsonWriter(TextSink& out) : out_(out) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void member(std::string_view name);
  void string_value(std::string_view value);
  void optional_string(const std::optional<std::string>& value);
  void int_value(std::int64_t value);
  void uint_value(std::uint64_t value);
  // As write_float.
  void float_value(float value);

 private:
  void before_value();
  void write_string(std::string_view value);

  TextSink& out_;
  std::vector<bool> has_items_;  // per open container: whether it holds an item yet
  bool after_name_ = false;
  std::string buffer_;
};

// Writes the graph page to `path`: the template `template_name` (from the template folder or
// built in) with every "{json_data}" replaced by the document `write_document` writes, then D3
// and its licence beside it. The page appears only once it is whole, and nothing is written
// when the document fails. Errors: the template store's, the writer's, or the system's error
// of a file.
OutputStatus write_graph_page(std::string_view template_name, const std::string& path,
                              const std::function<OutputStatus(GraphJsonWriter&)>& write_document);

}  // namespace tarvelin::output
