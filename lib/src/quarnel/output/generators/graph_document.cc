/*
 * Writes graph documents as compact JSON and places them inside an HTML template. The writer sends
 * text to its sink as calls arrive and keeps only a stack of open containers and a flag for a
 * pending member name, from which it decides where commas go. The page function splits the
 * template at its markers, lets a callback drive the writer between the pieces, and adds the D3
 * files once the page is closed.
 */
#include "quarnel/output/generators/graph_document.h"

#include <cmath>
#include <filesystem>
#include <optional>

#include "base/number.h"
#include "quarnel/output/d3_library.h"
#include "quarnel/output/output_file.h"
#include "quarnel/output/template_store.h"

namespace tarvelin::output {

namespace {

constexpr std::string_view kMarker = "{json_data}";

// The float's shortest text read as a double has that same text as its shortest form: a
// decimal of at most 9 significant digits survives the round trip through a double.
double widened(float value) {
  // A plain cast would expose the float's rounding error: 0.35f becomes 0.3499999940395355 as a
  // double, while reading its text "0.35" gives a double that prints as 0.35 again.
  const std::optional<double> parsed = base::parse_strict_f64(base::format_float(value));
  return parsed.value_or(static_cast<double>(value));
}

}  // namespace

void write_float(JsonTextWriter& writer, float value) {
  if (!std::isfinite(value)) {
    writer.null_value();
    return;
  }
  writer.double_value(widened(value));
}

void GraphJsonWriter::before_value() {
  // A value right after its name takes no comma, because the name already settled it. For
  // {"a":1,"b":2}, name a marks the object as non-empty, 1 only clears the flag, and name b writes
  // the comma. At the top level the stack is empty and no comma is written.
  if (after_name_) {
    after_name_ = false;
    return;
  }
  if (!has_items_.empty()) {
    if (has_items_.back()) out_.write(',');
    has_items_.back() = true;
  }
}

void GraphJsonWriter::begin_object() {
  // Must run before the push, so that the comma is decided by the enclosing container and not by
  // the new one.
  before_value();
  out_.write('{');
  has_items_.push_back(false);
}

void GraphJsonWriter::end_object() {
  // Popping an empty stack is undefined, so each end call needs its matching begin call.
  has_items_.pop_back();
  out_.write('}');
}

void GraphJsonWriter::begin_array() {
  before_value();
  out_.write('[');
  has_items_.push_back(false);
}

void GraphJsonWriter::end_array() {
  has_items_.pop_back();
  out_.write(']');
}

void GraphJsonWriter::member(std::string_view name) {
  before_value();
  // Calling string_value here would run before_value a second time and put a stray comma before
  // the name.
  write_string(name);
  out_.write(':');
  after_name_ = true;
}

void GraphJsonWriter::string_value(std::string_view value) {
  before_value();
  write_string(value);
}

void GraphJsonWriter::write_string(std::string_view value) {
  buffer_.clear();
  append_json_string(buffer_, value);
  // Start of the text not yet written. For "a<b" in its quotes, the loop writes the quote and a,
  // then the escape, and the rest goes out after the loop.
  std::size_t run = 0;
  for (std::size_t i = 0; i < buffer_.size(); ++i) {
    const char c = buffer_[i];
    if (c != '<' && c != '>' && c != '&') continue;
    out_.write(std::string_view(buffer_).substr(run, i - run));
    out_.write(c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026");
    run = i + 1;
  }
  out_.write(std::string_view(buffer_).substr(run));
}

void GraphJsonWriter::optional_string(const std::optional<std::string>& value) {
  if (value) {
    string_value(*value);
    return;
  }
  before_value();
  out_.write("null");
}

void GraphJsonWriter::int_value(std::int64_t value) {
  before_value();
  out_.write(std::to_string(value));
}

void GraphJsonWriter::uint_value(std::uint64_t value) {
  before_value();
  out_.write(std::to_string(value));
}

void GraphJsonWriter::float_value(float value) {
  before_value();
  if (!std::isfinite(value)) {
    out_.write("null");
    return;
  }
  buffer_.clear();
  append_json_double(buffer_, widened(value));
  out_.write(buffer_);
}

OutputStatus write_graph_page(std::string_view template_name, const std::string& path,
                              const std::function<OutputStatus(GraphJsonWriter&)>& write_document) {
  auto source = template_source(template_name);
  if (!source) return OutputStatus::failure(source.error().message);
  const std::string_view text = *source;
  std::vector<std::string_view> pieces;  // the text around the markers
  std::size_t from = 0;
  // N markers give N + 1 pieces, some perhaps empty. In "a{json_data}b" the marker is found at 1,
  // the search resumes at 12, and the pieces are "a" and "b".
  for (std::size_t at = text.find(kMarker); at != std::string_view::npos;
       at = text.find(kMarker, from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + kMarker.size();
  }
  pieces.push_back(text.substr(from));

  OutputFile file(path);
  if (!file.ok()) return file.close();
  file.write(pieces.front());
  if (pieces.size() == 2) {
    // The usual page has one marker: the document goes straight into the file.
    GraphJsonWriter writer(file);
    if (auto status = write_document(writer); !status) return status;
    file.write(pieces.back());
  } else if (pieces.size() > 2) {
    // A template of the template folder may hold the marker more than once.
    std::string document;
    StringSink sink(document);
    GraphJsonWriter writer(sink);
    // The callback runs once and its text is reused, so the copies are identical.
    if (auto status = write_document(writer); !status) return status;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      file.write(document);
      file.write(pieces[i]);
    }
  }
  if (auto status = file.close(); !status) return status;
  return write_d3_library(std::filesystem::path(path).parent_path().string());
}

}  // namespace tarvelin::output
