/*
 * Builds JSON text by appending to one string, while a stack with one flag per open container
 * decides where commas and line breaks go. A caller drives it token by token: inside an object a
 * name comes first and its value next, and an opening call needs its matching close. The stored
 * layout also records where members start, so that closing an object can put them in order before
 * the brace is written. Inner objects close first, so an outer one moves their finished text
 * whole. The walker for generic values makes the same calls, with a stack of its own.
 */
#include "base/json/json_text_writer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace tarvelin {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_escaped_byte(std::string& out, unsigned char byte) {
  switch (byte) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      if (byte < 0x20) {
        out += "\\u00";
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0xF];
      } else {
        out += static_cast<char>(byte);
      }
  }
}

bool needs_escape(char c) {
  // Plain char may be signed, and the bytes of a multi-byte UTF-8 character would then be negative
  // and pass the test below 0x20; the cast keeps them unescaped.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == '"' || byte == '\\';
}

// Runs of characters that need no escape are appended whole: most text has long ones.
void append_escaped(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!needs_escape(text[i])) continue;
    // `run` is the first byte not yet copied. For a"b the quotation mark at 1 flushes `a`, its
    // escape follows, `run` becomes 2, and the append after the loop adds `b`.
    out.append(text, run, i - run);
    append_escaped_byte(out, static_cast<unsigned char>(text[i]));
    run = i + 1;
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

// The shortest round-trip digits of a finite double and the decimal exponent of the first one:
// value = 0.d1d2d3... * 10^(exponent + 1).
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// 85 comes from to_chars as `8.5e+01` and becomes digits `85` with exponent 1; zero gives digit
// `0` and exponent 0. The value must be finite, since the text of an infinity or NaN has no
// exponent to find.
DecimalDigits shortest_digits(double value) {
  std::array<char, 32> buffer;
  // Scientific form without a precision is the shortest that reads back: "-d.ddde+XX".
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific);
  std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  DecimalDigits out;
  if (text.front() == '-') {
    out.negative = true;
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  out.digits += text[0];
  // A single digit has no point after it (`1e+21`, e at 1); otherwise the fraction starts at index
  // 2, behind the point.
  if (e > 1) out.digits.append(text.substr(2, e - 2));
  std::string_view exponent = text.substr(e + 1);
  // std::from_chars rejects a leading '+', so the sign is taken off and applied by hand.
  const bool negative_exponent = exponent.front() == '-';
  exponent.remove_prefix(1);  // the sign, always written by to_chars
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), out.exponent);
  if (negative_exponent) out.exponent = -out.exponent;
  return out;
}

}  // namespace

void append_json_string(std::string& out, std::string_view value) {
  // Well-formed text is escaped straight from the caller's bytes; a repaired copy is made just for
  // the rest.
  if (base::is_valid_utf8(value)) {
    append_escaped(out, value);
  } else {
    append_escaped(out, base::utf8_lossy(value));
  }
}

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  const DecimalDigits d = shortest_digits(value);
  if (d.negative) out += '-';
  const int length = static_cast<int>(d.digits.size());
  // `point` picks the form: 85 has length 2 and point 2, so zeros is 0 and `85.0` results; 2.5 has
  // point 1 and is split after one digit.
  const int point = d.exponent + 1;  // digits before the decimal point
  const int zeros = point - length;  // zeros after the digits of a whole number
  if (zeros >= 0 && point <= 16) {
    out += d.digits;
    out.append(static_cast<std::size_t>(zeros), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out.append(d.digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // 0.0001 has digit `1` and exponent -4, so point is -3 and three zeros go before the digit.
    // 1.5e-7 has point -6 and falls to the exponent form.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += d.digits;
  } else {
    // 1e21 has point 22, beyond 16, and is written `1e21`: the exponent gets no plus sign and no
    // padding zeros.
    out += d.digits[0];
    if (length > 1) {
      out += '.';
      out.append(d.digits, 1);
    }
    out += 'e';
    out += std::to_string(d.exponent);
  }
}

JsonTextWriter::JsonTextWriter(JsonLayout layout, std::size_t capacity) : layout_(layout) {
  out_.reserve(capacity);
}

// The depth is the number of open containers, so close() must pop its entry before calling this to
// line the bracket up with the parent's level.
void JsonTextWriter::newline_and_indent() {
  out_ += '\n';
  out_.append(2 * has_items_.size(), ' ');
}

// Runs ahead of a value or an opening bracket. After a name it just clears the flag, because
// member() has already written the comma and line break; in an array it writes them itself.
void JsonTextWriter::before_value() {
  if (after_member_name_) {
    after_member_name_ = false;
    return;
  }
  if (has_items_.empty()) return;  // the top-level value
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (layout_ == JsonLayout::kIndented) newline_and_indent();
}

void JsonTextWriter::open(char bracket) {
  // The new container is itself a value of the enclosing one, so this must run before the push;
  // afterwards it would look at the new level's flag and leave out the parent's comma.
  before_value();
  out_ += bracket;
  has_items_.push_back(false);
  max_depth_ = std::max(max_depth_, has_items_.size());
  if (layout_ == JsonLayout::kStored && bracket == '{') {
    if (open_objects_ == objects_.size()) objects_.emplace_back();
    // The mark lets close() cut off just the names kept for this object, while those of the
    // enclosing objects stay.
    objects_[open_objects_++].names_mark = names_.size();
  }
}

void JsonTextWriter::close(char bracket) {
  assert(!has_items_.empty() && !after_member_name_);
  if (layout_ == JsonLayout::kStored && bracket == '}') {
    // Sorting must come before the brace, since the last member is taken to run to the end of the
    // text, and before names_ is cut, since the comparison reads it.
    sort_members();
    OpenObject& object = objects_[--open_objects_];
    object.members.clear();
    names_.resize(object.names_mark);
  }
  // An empty container got no line break after its opening bracket and gets none here, so `{}` and
  // `[]` stay on one line even when indented.
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  if (layout_ == JsonLayout::kIndented && had_items) newline_and_indent();
  out_ += bracket;
}

void JsonTextWriter::begin_object() { open('{'); }
void JsonTextWriter::end_object() { close('}'); }
void JsonTextWriter::begin_array() { open('['); }
void JsonTextWriter::end_array() { close(']'); }

void JsonTextWriter::member(std::string_view name) {
  assert(!has_items_.empty() && !after_member_name_);
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (layout_ == JsonLayout::kIndented) newline_and_indent();
  // Taken after the comma and the indent, so that `begin` is the name's quotation mark;
  // sort_members relies on the comma being the byte just before it.
  const std::size_t begin = out_.size();
  append_json_string(out_, name);
  if (layout_ == JsonLayout::kStored) note_member(name, begin);
  out_ += layout_ == JsonLayout::kIndented ? ": " : ":";
  after_member_name_ = true;
}

// Most names are written as they are; only the others are kept aside, as they read back.
void JsonTextWriter::note_member(std::string_view name, std::size_t begin) {
  assert(open_objects_ > 0);
  Member member{begin, name.size(), kInText};
  // Escaping makes the text longer, so the size test finds it. Repairing ill-formed UTF-8 may
  // leave the size the same, which is why the bytes are compared too.
  const bool verbatim = out_.size() - begin == name.size() + 2 &&
                        std::string_view(out_).substr(begin + 1, name.size()) == name;
  if (!verbatim) {
    member.owned = names_.size();
    // Kept unescaped, because the order is that of the names as read back: a line feed sorts as
    // byte 0x0A, before `A`, while its escape starts with a reverse solidus, which sorts after
    // `A`.
    names_.push_back(base::is_valid_utf8(name) ? std::string(name) : base::utf8_lossy(name));
  }
  objects_[open_objects_ - 1].members.push_back(member);
}

// The view points into out_ or names_ and holds only until that one changes. Members store
// offsets, not views, because out_ may move as it grows.
std::string_view JsonTextWriter::member_name(const Member& member) const noexcept {
  if (member.owned != kInText) return names_[member.owned];
  return std::string_view(out_).substr(member.begin + 1, member.size);
}

// Reorders the members of the innermost open object, which run to the end of the text, unless
// they are in order already (as those of every map are).
void JsonTextWriter::sort_members() {
  const std::vector<Member>& members = objects_[open_objects_ - 1].members;
  bool ordered = true;
  // The strict comparison makes two equal neighbours count as unordered too, so a repeated name
  // reaches the code that drops it.
  for (std::size_t i = 1; i < members.size() && ordered; ++i) {
    ordered = member_name(members[i - 1]) < member_name(members[i]);
  }
  if (ordered) return;
  // The byte before the next member's start is its comma and is left out; the last member ends
  // with the text.
  const auto end_of = [&](std::size_t i) {
    return i + 1 < members.size() ? members[i + 1].begin - 1 : out_.size();
  };
  std::vector<std::size_t> order(members.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stability matters for repeated names: with b, a, b written in turn the order becomes 1, 0, 2,
  // so the later b stands last in its run and is the one copied.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return member_name(members[a]) < member_name(members[b]);
  });
  if (rotate_members_in_place(order)) return;
  std::string sorted;
  sorted.reserve(out_.size() - members.front().begin);
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Of the members with one name, the last written is the one kept.
    if (k + 1 < order.size() &&
        member_name(members[order[k]]) == member_name(members[order[k + 1]])) {
      continue;
    }
    if (!sorted.empty()) sorted += ',';
    const std::size_t begin = members[order[k]].begin;
    sorted.append(out_, begin, end_of(order[k]) - begin);
  }
  // `members` is still in writing order, so its front marks where the object's content starts; the
  // opening brace and the text before it stay.
  out_.resize(members.front().begin);
  out_ += sorted;
}

// A large object of a few members (a long list beside a score) is reordered by rotating its
// members' texts into place: copying it would hold the object's text twice. Names met twice,
// many members or a text with no room for one more byte take the copy.
bool JsonTextWriter::rotate_members_in_place(const std::vector<std::size_t>& order) {
  constexpr std::size_t kMinBytes = 1024 * 1024;
  constexpr std::size_t kMaxMembers = 16;
  const std::vector<Member>& members = objects_[open_objects_ - 1].members;
  const std::size_t start = members.front().begin;
  if (out_.size() - start < kMinBytes || members.size() > kMaxMembers ||
      out_.size() == out_.capacity()) {
    return false;
  }
  // Names must be compared before the text is touched: the rotations leave the `begin` offsets out
  // of date, and member_name reads through them.
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (member_name(members[order[k - 1]]) == member_name(members[order[k]])) return false;
  }
  // Each member with the comma after it (the last one's added here, dropped at the end), in
  // their order in the text: its index and its length.
  out_ += ',';
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::size_t end = i + 1 < members.size() ? members[i + 1].begin : out_.size();
    pieces.emplace_back(i, end - members[i].begin);
  }
  std::size_t cursor = start;
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Text before `cursor` is final. For `"b":1,"a":2,` with order 1, 0 the first pass finds a at
    // offset 6 and rotates its six bytes to the front, giving `"a":2,"b":1,`.
    std::size_t at = k;
    std::size_t offset = cursor;
    while (pieces[at].first != order[k]) offset += pieces[at++].second;
    const auto piece = pieces[at];
    std::rotate(out_.begin() + static_cast<std::ptrdiff_t>(cursor),
                out_.begin() + static_cast<std::ptrdiff_t>(offset),
                out_.begin() + static_cast<std::ptrdiff_t>(offset + piece.second));
    // `pieces` must mirror the text after each rotation, or the offsets summed in the next pass
    // would point into the wrong member.
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(at));
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(k), piece);
    cursor += piece.second;
  }
  out_.pop_back();
  return true;
}

void JsonTextWriter::null_value() {
  before_value();
  out_ += "null";
}

void JsonTextWriter::bool_value(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonTextWriter::uint_value(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonTextWriter::int_value(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonTextWriter::double_value(double value) {
  before_value();
  append_json_double(out_, value);
}

void JsonTextWriter::string_value(std::string_view value) {
  before_value();
  append_json_string(out_, value);
}

void JsonTextWriter::optional_string(const std::optional<std::string>& value) {
  // A member name already written needs a value, so an absent string still writes null.
  if (value) {
    string_value(*value);
  } else {
    null_value();
  }
}

void JsonTextWriter::string_array(const std::vector<std::string>& values) {
  begin_array();
  for (const std::string& value : values) string_value(value);
  end_array();
}

void write_json_value(JsonTextWriter& writer, const nlohmann::json& value) {
  // `container` points into the caller's value, which must stay unchanged during the walk; `next`
  // is the item to write when this frame is on top again.
  struct Frame {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
  };
  std::vector<Frame> open_containers;
  const auto write = [&](const nlohmann::json& item) {
    switch (item.type()) {
      case nlohmann::json::value_t::object:
        writer.begin_object();
        open_containers.push_back({&item, item.cbegin()});
        break;
      case nlohmann::json::value_t::array:
        writer.begin_array();
        open_containers.push_back({&item, item.cbegin()});
        break;
      case nlohmann::json::value_t::string:
        writer.string_value(item.get_ref<const std::string&>());
        break;
      case nlohmann::json::value_t::boolean:
        writer.bool_value(item.get<bool>());
        break;
      // Signed and unsigned numbers take separate calls, so that values above the signed 64-bit
      // maximum keep their digits.
      case nlohmann::json::value_t::number_integer:
        writer.int_value(item.get<std::int64_t>());
        break;
      case nlohmann::json::value_t::number_unsigned:
        writer.uint_value(item.get<std::uint64_t>());
        break;
      case nlohmann::json::value_t::number_float:
        writer.double_value(item.get<double>());
        break;
      default:  // null, and the kinds no JSON text yields (discarded, binary)
        writer.null_value();
    }
  };
  write(value);
  // The top frame gives one item per round. For {"a":[1]} the rounds write the name and open the
  // array, write 1, close the array, then close the object.
  while (!open_containers.empty()) {
    Frame& frame = open_containers.back();
    const bool is_object = frame.container->is_object();
    if (frame.next == frame.container->cend()) {
      if (is_object) {
        writer.end_object();
      } else {
        writer.end_array();
      }
      open_containers.pop_back();
      continue;
    }
    const auto item = frame.next++;  // `frame` may move when `write` opens a container
    if (is_object) writer.member(item.key());
    write(*item);
  }
}

std::string stored_json_text(const nlohmann::json& value) {
  // Compact output is already sorted by name here, because nlohmann::json keeps object members in
  // that order.
  JsonTextWriter writer(JsonLayout::kCompact);
  write_json_value(writer, value);
  // The move picks the text() overload that hands the string over without a copy.
  return std::move(writer).text();
}

}  // namespace tarvelin
