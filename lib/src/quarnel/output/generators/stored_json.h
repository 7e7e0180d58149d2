// Stored output texts read as JSON without building a value. A stored output is checked once:
// it must be one JSON value exactly as the JSON library reads it, and its objects must list
// their members in ascending byte order of the names, each name once (the form the crawl
// stores). Such a text is then walked in place: a writer reads the members it needs and copies
// the rest to its file, so a large output is never held twice nor as a tree of values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvelin::output {

enum class JsonKind { kObject, kArray, kString, kNumber, kTrue, kFalse, kNull };

// One JSON value known to be valid, with sorted and unique member names in every object.
class CanonicalJson {
 public:
  // The stored text as such a value: the text itself (without a byte-order mark and surrounding
  // white space) when it is one already; when it is valid JSON whose members are out of order
  // or named twice, the value the JSON library reads from it (a name met twice keeps its last
  // value), written back compactly; nothing when it is not JSON, as the library would refuse it.
  static std::optional<CanonicalJson> read(std::string_view text);

  std::string_view text() const noexcept { return owned_ ? std::string_view(copy_) : view_; }

 private:
  explicit CanonicalJson(std::string_view view) : view_(view) {}
  explicit CanonicalJson(std::string copy) : copy_(std::move(copy)), owned_(true) {}

  std::string_view view_;
  std::string copy_;
  bool owned_ = false;
};

// Positions in a canonical text: `pos` is the first byte of a value (never white space), and
// the functions return the position just after what they read.
namespace json_walk {

inline constexpr std::size_t kSkipped = static_cast<std::size_t>(-1);

inline bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline std::size_t skip_space(std::string_view text, std::size_t pos) noexcept {
  while (pos < text.size() && is_space(text[pos])) ++pos;
  return pos;
}

JsonKind kind_at(std::string_view text, std::size_t pos) noexcept;
std::size_t value_end(std::string_view text, std::size_t pos) noexcept;
// At a string: the position after its closing quotation mark.
std::size_t string_end(std::string_view text, std::size_t pos) noexcept;
// At a string: its value with the escapes resolved, appended to `out`; the end position.
std::size_t decode_string(std::string_view text, std::size_t pos, std::string& out);
// At a number: its text.
std::string_view number_token(std::string_view text, std::size_t pos) noexcept;
// A number's text as the JSON library reads it into a double: correctly rounded, whatever
// locale the host set, infinite beyond the range of a double.
double number_as_double(std::string_view token);
// At an array: the number of its elements.
std::size_t count_elements(std::string_view text, std::size_t pos) noexcept;

// At an object: calls `visit(name, value_pos)` for each member in order. `visit` returns the
// end of the value when it read it, or kSkipped to have it skipped. Returns the object's end.
template <typename Visit>
std::size_t for_each_member(std::string_view text, std::size_t pos, Visit&& visit) {
  std::string decoded;
  pos = skip_space(text, pos + 1);
  if (text[pos] == '}') return pos + 1;
  for (;;) {
    const std::size_t name_end = string_end(text, pos);
    std::string_view name = text.substr(pos + 1, name_end - pos - 2);
    if (name.find('\\') != std::string_view::npos) {
      decoded.clear();
      decode_string(text, pos, decoded);
      name = decoded;
    }
    pos = skip_space(text, name_end);
    const std::size_t value = skip_space(text, pos + 1);  // past the colon
    std::size_t end = visit(name, value);
    if (end == kSkipped) end = value_end(text, value);
    pos = skip_space(text, end);
    if (text[pos] == '}') return pos + 1;
    pos = skip_space(text, pos + 1);  // past the comma
  }
}

// At an array: calls `visit(value_pos)` for each element, as for_each_member does.
template <typename Visit>
std::size_t for_each_element(std::string_view text, std::size_t pos, Visit&& visit) {
  pos = skip_space(text, pos + 1);
  if (text[pos] == ']') return pos + 1;
  for (;;) {
    std::size_t end = visit(pos);
    if (end == kSkipped) end = value_end(text, pos);
    pos = skip_space(text, end);
    if (text[pos] == ']') return pos + 1;
    pos = skip_space(text, pos + 1);
  }
}

// At an object: the position of the value of its member `name`, or none.
std::optional<std::size_t> find_member(std::string_view text, std::size_t pos,
                                       std::string_view name);

// A string's decoded value, none for any other kind.
std::optional<std::string> string_value(std::string_view text, std::size_t pos);

}  // namespace json_walk

}  // namespace tarvelin::output
