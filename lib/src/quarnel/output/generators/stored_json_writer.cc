#include "quarnel/output/generators/stored_json_writer.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "quarnel/output/generators/json_text.h"
#include "quarnel/output/generators/stored_json.h"

namespace tarvelin::output {
namespace {

namespace walk = json_walk;

bool has_fraction_or_exponent(std::string_view token) noexcept {
  return token.find_first_of(".eE") != std::string_view::npos;
}

bool fits_integer(std::string_view token) noexcept {
  // Up to 18 digits always fit a signed and 19 an unsigned 64-bit integer; longer tokens are
  // checked exactly.
  const bool negative = token.front() == '-';
  const std::size_t digits = token.size() - (negative ? 1 : 0);
  if (digits < (negative ? 19u : 20u)) return true;
  errno = 0;
  const std::string copy(token);
  char* end = nullptr;
  if (negative) {
    static_cast<void>(std::strtoll(copy.c_str(), &end, 10));
  } else {
    static_cast<void>(std::strtoull(copy.c_str(), &end, 10));
  }
  return errno == 0;
}

// An integer token that fits is written as it stands, apart from "-0"; any other number is
// read as a double (as the library reads it: C locale, overflow to infinity) and written in
// the library's own shortest form.
void write_number(std::string_view token, TextSink& out) {
  if (!has_fraction_or_exponent(token) && fits_integer(token)) {
    out.write(token == "-0" ? std::string_view("0") : token);
    return;
  }
  out.write(Json(walk::number_as_double(token)).dump());
}

void write_indent(std::size_t count, TextSink& out) {
  static constexpr std::string_view kBlanks = "                                ";
  while (count > 0) {
    const std::size_t run = count < kBlanks.size() ? count : kBlanks.size();
    out.write(kBlanks.substr(0, run));
    count -= run;
  }
}

// At a string of the canonical text: writes it and returns its end. A string without escapes
// is already written the library's way.
std::size_t write_string_at(std::string_view text, std::size_t pos, TextSink& out,
                            std::string& scratch) {
  const std::size_t end = walk::string_end(text, pos);
  const std::string_view raw = text.substr(pos, end - pos);
  if (raw.find('\\') == std::string_view::npos) {
    out.write(raw);
    return end;
  }
  scratch.clear();
  walk::decode_string(text, pos, scratch);
  write_json_string(scratch, out);
  return end;
}

}  // namespace

void write_line_break(std::size_t count, TextSink& out) {
  out.write('\n');
  write_indent(count, out);
}

void write_json_string(std::string_view value, TextSink& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.write('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.write(value.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out.write("\\\"");
        break;
      case '\\':
        out.write("\\\\");
        break;
      case '\b':
        out.write("\\b");
        break;
      case '\f':
        out.write("\\f");
        break;
      case '\n':
        out.write("\\n");
        break;
      case '\r':
        out.write("\\r");
        break;
      case '\t':
        out.write("\\t");
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.write(std::string_view(escape, sizeof escape));
      }
    }
  }
  out.write(value.substr(run));
  out.write('"');
}

std::size_t write_stored_value(std::string_view text, std::size_t pos, JsonStyle style,
                               TextSink& out) {
  std::vector<bool> objects;  // the open containers, innermost last: object or array
  std::string scratch;
  const auto line = [&](std::size_t depth) {
    if (style.pretty) write_line_break(style.indent + 2 * depth, out);
  };
  const auto name = [&] {
    pos = write_string_at(text, pos, out, scratch);
    pos = walk::skip_space(text, pos);
    out.write(style.pretty ? std::string_view(": ") : std::string_view(":"));
    pos = walk::skip_space(text, pos + 1);
  };
  for (;;) {
    // A value starts at `pos`.
    const char c = text[pos];
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      const std::size_t inside = walk::skip_space(text, pos + 1);
      out.write(c);
      if (text[inside] == close) {
        out.write(close);
        pos = inside + 1;
      } else {
        objects.push_back(c == '{');
        pos = inside;
        line(objects.size());
        if (c == '{') name();
        continue;
      }
    } else if (c == '"') {
      pos = write_string_at(text, pos, out, scratch);
    } else if (c == 't' || c == 'f' || c == 'n') {
      const std::size_t size = c == 'f' ? 5 : 4;
      out.write(text.substr(pos, size));
      pos += size;
    } else {
      const std::string_view token = walk::number_token(text, pos);
      write_number(token, out);
      pos += token.size();
    }
    // After a value: the next member or element, or the ends of containers.
    for (;;) {
      if (objects.empty()) return pos;
      pos = walk::skip_space(text, pos);
      if (text[pos] == ',') {
        out.write(',');
        pos = walk::skip_space(text, pos + 1);
        line(objects.size());
        if (objects.back()) name();
        break;
      }
      const bool object = objects.back();
      objects.pop_back();
      line(objects.size());
      out.write(object ? '}' : ']');
      ++pos;
    }
  }
}

}  // namespace tarvelin::output
