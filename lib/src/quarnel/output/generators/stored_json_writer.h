// Writes values of a canonical stored text (see stored_json.h) exactly as the JSON library
// writes the value it reads from that text: names and strings escaped its way, numbers in its
// form (87.50 as 87.5, 1E5 as 100000.0), pretty-printed with two blanks per level or compact.
// Nothing is built in memory; the text goes to the sink as it is read.
#pragma once

#include <cstddef>
#include <string_view>

#include "quarnel/output/text_sink.h"

namespace tarvelin::output {

struct JsonStyle {
  bool pretty = false;
  // Pretty only: the blanks before the value's closing bracket and before every line of its
  // members, beyond their own two per level.
  std::size_t indent = 0;
};

// Writes the value at `pos` of the canonical `text`; returns the position after it.
std::size_t write_stored_value(std::string_view text, std::size_t pos, JsonStyle style,
                               TextSink& out);

// A string value (valid UTF-8) as a JSON string, escaped as the JSON library escapes it.
void write_json_string(std::string_view value, TextSink& out);

// A line feed and `count` blanks.
void write_line_break(std::size_t count, TextSink& out);

}  // namespace tarvelin::output
