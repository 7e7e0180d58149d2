// A value inside a template: a JSON value from the context (borrowed, so rendering copies no
// data), a value the engine made (owned), a text marked safe, a lazily made list, or
// undefined (a name or member that does not exist). Values follow the rules of Python, whose
// template engines template authors know: truthiness, str(), ==, < and the type names in
// messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvelin::base::tmpl {

using Json = nlohmann::json;

// A list whose items are made only when read: a context can offer a long list (a site's whole
// keyword ranking) without building every item as JSON up front.
class Sequence {
 public:
  virtual ~Sequence() = default;
  virtual std::size_t size() const = 0;
  virtual Json item(std::size_t index) const = 0;
};

class Value {
 public:
  // Undefined, with no name to report.
  Value() = default;

  // Undefined; `name` (which must outlive the value, as names in a parsed template do) is
  // what error messages report as missing.
  static Value undefined(std::string_view name);
  // A JSON value that outlives the Value (part of the render's context).
  static Value borrowed(const Json& node);
  // A JSON value inside `parent`'s; shares whatever keeps the parent alive.
  static Value member_of(const Value& parent, const Json& node);
  static Value owned(Json value);
  // A text that output writes without escaping.
  static Value safe_text(std::string text);
  // Every item of `items`.
  static Value sequence(std::shared_ptr<const Sequence> items);

  bool is_undefined() const noexcept { return form_ == Form::kUndefined; }
  bool is_sequence() const noexcept { return form_ == Form::kSequence; }
  bool is_safe() const noexcept { return safe_; }
  // The JSON value; null for undefined values and sequences.
  const Json* json() const noexcept { return form_ == Form::kJson ? json_ : nullptr; }
  bool is_string() const noexcept { return json() != nullptr && json_->is_string(); }
  // The missing name of an undefined value.
  std::string_view undefined_name() const noexcept { return name_; }

  // Sequences: the length, item `index` (from 0) and a sub-range of every `step`-th item from
  // `start` (Python slice indices, already resolved against the length).
  std::size_t sequence_size() const noexcept { return count_; }
  Value sequence_item(std::size_t index) const;
  Value sequence_slice(std::size_t start, std::size_t count, std::ptrdiff_t step) const;
  // The items as one JSON array.
  Json sequence_json() const;

  // Python's type name: "NoneType", "bool", "int", "float", "str", "list", "dict", or
  // "Undefined".
  std::string_view type_name() const noexcept;

 private:
  enum class Form : std::uint8_t { kUndefined, kJson, kSequence };

  Form form_ = Form::kUndefined;
  bool safe_ = false;
  const Json* json_ = nullptr;
  std::shared_ptr<const Json> owner_;
  std::shared_ptr<const Sequence> sequence_;
  std::size_t start_ = 0;
  std::size_t count_ = 0;
  std::ptrdiff_t step_ = 1;
  std::string_view name_;
};

// Python's bool(): false for undefined, null, false, 0, 0.0, "" and empty lists and objects.
bool is_truthy(const Value& value);

// Python's str(): nothing for undefined, "None", "True", "False", integers in decimal, floats
// as python_float_text, texts as they are, lists and objects as Python writes them
// (['a', 1.5, None]).
void append_text(std::string& out, const Value& value);
std::string to_text(const Value& value);

// Python's ==: numbers (booleans count as 0 and 1) by value, texts by content, lists and
// objects member by member; undefined equals only undefined; other types differ.
bool values_equal(const Value& a, const Value& b);

// Python's ordering for "<", "<=", ">", ">=": numbers by value, texts by code point, lists
// item by item. Throws TemplateFailure (without a line) for values that have no order, naming
// the operator and both types.
bool compare_values(std::string_view op, const Value& a, const Value& b);

// A Python number: integers (booleans included) as int64, others as double.
struct Number {
  bool is_integer;
  std::int64_t integer;
  double real;
};
// The number a value holds; none for other values. Integers beyond int64 are read as floats.
std::optional<Number> read_number(const Value& value);

}  // namespace tarvelin::base::tmpl
