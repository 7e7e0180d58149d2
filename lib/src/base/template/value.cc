/*
 * Implements the values that expressions work on: undefined, a JSON node that is borrowed or
 * owned, or a view of a lazy list. The factory functions set the form and the owner, and the other
 * functions branch on the form first and on the JSON type second. Printing, equality and ordering
 * follow Python and recurse through nested values, passing a depth that is checked at each level.
 * Lazy lists are turned into JSON arrays before they are printed or compared.
 */
#include "base/template/value.h"

#include <limits>
#include <utility>

#include "base/template/python_number.h"
#include "base/template/template_error.h"
#include "base/utf8.h"

namespace tarvelin::base::tmpl {
namespace {

// Values from stored data may nest deeply; printing and comparing them recurses, so deeper
// values are refused rather than allowed to exhaust the stack.
constexpr int kMaxValueDepth = 128;

// The outermost value has depth 0, so depth 128 still passes and 129 fails.
void check_value_depth(int depth) {
  if (depth > kMaxValueDepth) {
    throw TemplateFailure{"a value nests deeper than " + std::to_string(kMaxValueDepth) +
                          " levels"};
  }
}

// Declared ahead because append_scalar and append_repr call each other.
void append_repr(std::string& out, const Json& json, int depth);

// Python's repr of a text: single quotes unless the text holds one and no double quote;
// backslashes, the chosen quote and control characters escaped.
void append_string_repr(std::string& out, std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  // The text it's is put in double quotes; a text with both kinds gets single quotes, and its
  // single quotes are escaped.
  const char quote = has_single && !has_double ? '"' : '\'';
  out += quote;
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(text, pos);
    if (c == U'\\' || c == static_cast<char32_t>(quote)) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad) {
      // Two hex digits are enough, since the code points of this branch are at most 0xad: code
      // point 7 becomes \x07.
      out += "\\x";
      out += kHex[(c >> 4) & 0xf];
      out += kHex[c & 0xf];
    } else {
      out.append(text, start, pos - start);
    }
  }
  out += quote;
}

// repr matters for texts alone: a text printed by itself appears bare, while inside a list it is
// quoted. Containers go back to append_repr at the same depth.
void append_scalar(std::string& out, const Json& json, bool repr, int depth) {
  switch (json.type()) {
    case Json::value_t::null:
      out += "None";
      return;
    case Json::value_t::boolean:
      out += json.get<bool>() ? "True" : "False";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(json.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(json.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      out += python_float_text(json.get<double>());
      return;
    case Json::value_t::string:
      if (repr) {
        append_string_repr(out, json.get_ref<const std::string&>());
      } else {
        out += json.get_ref<const std::string&>();
      }
      return;
    default:
      append_repr(out, json, depth);
      return;
  }
}

void append_repr(std::string& out, const Json& json, int depth) {
  check_value_depth(depth);
  if (json.is_array()) {
    out += '[';
    bool first = true;
    for (const Json& item : json) {
      if (!first) out += ", ";
      first = false;
      append_repr(out, item, depth + 1);
    }
    out += ']';
    return;
  }
  if (json.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : json.items()) {
      if (!first) out += ", ";
      first = false;
      append_string_repr(out, key);
      out += ": ";
      append_repr(out, item, depth + 1);
    }
    out += '}';
    return;
  }
  append_scalar(out, json, /*repr=*/true, depth);
}

bool is_numeric(const Json& json) { return json.is_number() || json.is_boolean(); }

// Needs a value that passed is_numeric. Where long double is wider than double, large 64-bit
// integers that would be rounded to the same double can still compare as different.
long double numeric_value(const Json& json) {
  switch (json.type()) {
    case Json::value_t::boolean:
      return json.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
      return static_cast<long double>(json.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return static_cast<long double>(json.get<std::uint64_t>());
    default:
      return json.get<double>();
  }
}

bool json_equal(const Json& a, const Json& b, int depth = 0) {
  check_value_depth(depth);
  // Comes before the type check, so 1 equals 1.0 and true equals 1 although their JSON types
  // differ.
  if (is_numeric(a) && is_numeric(b)) return numeric_value(a) == numeric_value(b);
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!json_equal(a[i], b[i], depth + 1)) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, item] : a.items()) {
      // Keys are unique and the sizes match, so finding each key of a in b is enough.
      const auto other = b.find(key);
      if (other == b.end() || !json_equal(item, *other, depth + 1)) return false;
    }
    return true;
  }
  return a == b;
}

std::string_view json_type_name(const Json& json) {
  switch (json.type()) {
    case Json::value_t::null:
      return "NoneType";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "int";
    case Json::value_t::number_float:
      return "float";
    case Json::value_t::string:
      return "str";
    case Json::value_t::array:
      return "list";
    default:
      return "dict";
  }
}

[[noreturn]] void fail_order(std::string_view op, std::string_view a, std::string_view b) {
  throw TemplateFailure{"'" + std::string(op) + "' is not supported between values of type '" +
                        std::string(a) + "' and '" + std::string(b) + "'"};
}

// -1, 0 or 1, or a failure for values without an order.
int json_order(std::string_view op, const Json& a, const Json& b, int depth = 0) {
  check_value_depth(depth);
  if (is_numeric(a) && is_numeric(b)) {
    const long double x = numeric_value(a);
    const long double y = numeric_value(b);
    if (x < y) return -1;
    if (y < x) return 1;
    if (x == y) return 0;
    return 2;  // NaN: no comparison holds
  }
  if (a.is_string() && b.is_string()) {
    // Compares bytes as unsigned, which for UTF-8 is the same as the order of code points.
    const int order = a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  if (a.is_array() && b.is_array()) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
      // The first unequal pair decides, so [1, 2] comes before [1, 3]. Equal pairs are never
      // ordered, which lets [none, 1] and [none, 2] compare although none has no order. If no pair
      // differs, the shorter list comes first.
      if (!json_equal(a[i], b[i], depth + 1)) return json_order(op, a[i], b[i], depth + 1);
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  }
  fail_order(op, json_type_name(a), json_type_name(b));
}

// The JSON of a value for comparisons; sequences become arrays.
Json comparable(const Value& value) {
  if (value.is_sequence()) return value.sequence_json();
  return *value.json();
}

}  // namespace

// Stores the view and not a copy, so the name must outlive the value.
Value Value::undefined(std::string_view name) {
  Value value;
  value.name_ = name;
  return value;
}

// Sets no owner: the node must stay alive and in place while the value is used.
Value Value::borrowed(const Json& node) {
  Value value;
  value.form_ = Form::kJson;
  value.json_ = &node;
  return value;
}

// Shares the owner of the parent, so a member stays valid after an owned parent is gone. If the
// parent is borrowed, the member is too.
Value Value::member_of(const Value& parent, const Json& node) {
  Value value = borrowed(node);
  value.owner_ = parent.owner_;
  return value;
}

// The JSON lives on the heap behind a shared pointer, so json_ stays valid when the value is
// copied or moved.
Value Value::owned(Json json) {
  Value value;
  value.form_ = Form::kJson;
  value.owner_ = std::make_shared<const Json>(std::move(json));
  value.json_ = value.owner_.get();
  return value;
}

Value Value::safe_text(std::string text) {
  Value value = owned(Json(std::move(text)));
  value.safe_ = true;
  return value;
}

Value Value::sequence(std::shared_ptr<const Sequence> items) {
  Value value;
  value.form_ = Form::kSequence;
  // Must be read before items is moved from on the next line.
  value.count_ = items->size();
  value.sequence_ = std::move(items);
  return value;
}

// Maps a position in the view to one in the full list: with start_ 2 and step_ 3, index 1 reads
// item 5. The sum is signed because step_ may be negative.
Value Value::sequence_item(std::size_t index) const {
  const auto offset =
      static_cast<std::ptrdiff_t>(start_) + static_cast<std::ptrdiff_t>(index) * step_;
  return owned(sequence_->item(static_cast<std::size_t>(offset)));
}

// Slices of slices combine into one start and step over the same list. A view with start_ 2 and
// step_ 3 reads items 2, 5, 8, 11; slicing it from 1 with step 2 gives start 5 and step 6, so 5
// and 11. The caller must have resolved the range against the count of this view.
Value Value::sequence_slice(std::size_t start, std::size_t count, std::ptrdiff_t step) const {
  Value value = *this;
  value.start_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start_) +
                                          static_cast<std::ptrdiff_t>(start) * step_);
  value.count_ = count;
  value.step_ = step_ * step;
  return value;
}

Json Value::sequence_json() const {
  Json array = Json::array();
  for (std::size_t i = 0; i < count_; ++i) array.push_back(*sequence_item(i).json());
  return array;
}

std::string_view Value::type_name() const noexcept {
  switch (form_) {
    case Form::kUndefined:
      return "Undefined";
    case Form::kSequence:
      return "list";
    case Form::kJson:
      break;
  }
  return json_type_name(*json_);
}

bool is_truthy(const Value& value) {
  if (value.is_undefined()) return false;
  if (value.is_sequence()) return value.sequence_size() > 0;
  const Json& json = *value.json();
  switch (json.type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return json.get<bool>();
    case Json::value_t::number_integer:
      return json.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return json.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return json.get<double>() != 0.0;  // NaN is true, as in Python
    case Json::value_t::string:
      return !json.get_ref<const std::string&>().empty();
    default:
      return !json.empty();
  }
}

// Undefined adds nothing, while none prints as None.
void append_text(std::string& out, const Value& value) {
  if (value.is_undefined()) return;
  if (value.is_sequence()) {
    append_repr(out, value.sequence_json(), 0);
    return;
  }
  append_scalar(out, *value.json(), /*repr=*/false, 0);
}

std::string to_text(const Value& value) {
  std::string out;
  append_text(out, value);
  return out;
}

bool values_equal(const Value& a, const Value& b) {
  // Undefined equals just another undefined, whatever their names, and never none.
  if (a.is_undefined() || b.is_undefined()) return a.is_undefined() && b.is_undefined();
  // Compares the nodes in place, since comparable would copy both of them.
  if (!a.is_sequence() && !b.is_sequence()) return json_equal(*a.json(), *b.json());
  return json_equal(comparable(a), comparable(b));
}

bool compare_values(std::string_view op, const Value& a, const Value& b) {
  if (a.is_undefined())
    throw TemplateFailure{"'" + std::string(a.undefined_name()) + "' is undefined"};
  if (b.is_undefined())
    throw TemplateFailure{"'" + std::string(b.undefined_name()) + "' is undefined"};
  const int order = a.is_sequence() || b.is_sequence()
                        ? json_order(op, comparable(a), comparable(b))
                        : json_order(op, *a.json(), *b.json());
  // Without this line the 2 that stands for NaN would count as greater in the > and >= cases.
  if (order == 2) return false;
  if (op == "<") return order < 0;
  if (op == "<=") return order <= 0;
  if (op == ">") return order > 0;
  return order >= 0;
}

std::optional<Number> read_number(const Value& value) {
  const Json* json = value.json();
  if (json == nullptr) return std::nullopt;
  switch (json->type()) {
    case Json::value_t::boolean:
      return Number{true, json->get<bool>() ? 1 : 0, 0};
    case Json::value_t::number_integer:
      return Number{true, json->get<std::int64_t>(), 0};
    case Json::value_t::number_unsigned: {
      const std::uint64_t n = json->get<std::uint64_t>();
      // Larger unsigned numbers don't fit the signed integer and become reals: 9223372036854775807
      // stays an integer, while one more is read as a double. Callers that insist on an integer
      // then refuse it.
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return Number{true, static_cast<std::int64_t>(n), 0};
      }
      return Number{false, 0, static_cast<double>(n)};
    }
    case Json::value_t::number_float:
      return Number{false, 0, json->get<double>()};
    default:
      return std::nullopt;
  }
}

}  // namespace tarvelin::base::tmpl
