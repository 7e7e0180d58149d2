// The JSON text writer of the page records: one set of value rules in three layouts.
//
// Strings escape the quotation mark, the reverse solidus and the control characters below 0x20
// (\b \t \n \f \r in their short forms, the rest as \u00XX with lower-case hex digits) and keep
// every other character as its UTF-8 bytes; ill-formed UTF-8 is written as U+FFFD, so the text
// is always valid. A 64-bit float is written in the shortest form that reads back to the same
// value, a whole number with ".0" (85.0, 1e21, 1.5e-7, 0.0001), and a value that is not finite
// as null. Integers are plain decimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarvelin {

enum class JsonLayout {
  kCompact,   // no whitespace between tokens
  kIndented,  // one member or element per line, two blanks per level, ": " after a name
  // Compact, the members of every object in ascending byte order of their names; a name met
  // twice keeps its last value. The text a generic value read back from either layout gives.
  kStored,
};

class JsonTextWriter {
 public:
  explicit JsonTextWriter(JsonLayout layout, std::size_t capacity = 128);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The name of the next object member; its value follows with one of the calls below.
  void member(std::string_view name);

  void null_value();
  void bool_value(bool value);
  void uint_value(std::uint64_t value);
  void int_value(std::int64_t value);
  void double_value(double value);
  void string_value(std::string_view value);
  void optional_string(const std::optional<std::string>& value);
  void string_array(const std::vector<std::string>& values);

  const std::string& text() const& noexcept { return out_; }
  std::string text() && noexcept { return std::move(out_); }
  // The deepest nesting of arrays and objects written so far (1 for a flat object).
  std::size_t max_depth() const noexcept { return max_depth_; }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline_and_indent();
  void note_member(std::string_view name, std::size_t begin);
  void sort_members();
  bool rotate_members_in_place(const std::vector<std::size_t>& order);

  // A member of an open object in the stored layout: its text starts at `begin` (the name's
  // quotation mark) and ends where the next one's comma or the closing brace is. The name is
  // `size` bytes of the text from `begin + 1` when written unescaped, else `names_[owned]`.
  struct Member {
    std::size_t begin;
    std::size_t size;
    std::size_t owned;
  };
  static constexpr std::size_t kInText = static_cast<std::size_t>(-1);
  struct OpenObject {
    std::vector<Member> members;
    std::size_t names_mark = 0;  // the size of names_ when the object was opened
  };
  std::string_view member_name(const Member& member) const noexcept;

  JsonLayout layout_;
  std::string out_;
  // One entry per open array or object: whether it holds a member or element yet.
  std::vector<bool> has_items_;
  bool after_member_name_ = false;
  std::size_t max_depth_ = 0;
  // The stored layout only: the open objects, innermost last (the first open_objects_ entries;
  // closed ones keep their storage for the next), and the names that could not be read from
  // the text.
  std::vector<OpenObject> objects_;
  std::size_t open_objects_ = 0;
  std::vector<std::string> names_;
};

// Appends the JSON text of a string / a 64-bit float by the rules above.
void append_json_string(std::string& out, std::string_view value);
void append_json_double(std::string& out, double value);

// Writes a generic value with the rules above, members in the value's own order (sorted by
// name for nlohmann::json). Deeply nested values are walked without recursion.
void write_json_value(JsonTextWriter& writer, const nlohmann::json& value);

// A generic value as text: compact, members of every object sorted by name. This is the form
// in which analysis outputs are stored.
std::string stored_json_text(const nlohmann::json& value);

}  // namespace tarvelin
