/*
 * Walks a parsed template and appends its text to a string, evaluating expressions into Value
 * objects on the way. render visits the nodes of a body in order and is called again for the
 * bodies of branches and loops; eval does the same for expression trees. Loop variables live on
 * one scope stack shared by nested loops, which lookup searches before the context. Failures
 * raised here carry no line, and the innermost eval or render they pass fills it in. Values may
 * borrow from the tree and the context, so both must outlive the render.
 */
#include "base/template/renderer.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "base/template/filters.h"
#include "base/template/html_escape.h"
#include "base/template/template_error.h"
#include "base/utf8.h"

namespace tarvelin::base::tmpl {
namespace {

// Function-local statics live until the program ends, so boolean can hand out borrowed values that
// need no owner.
const Json& json_true() {
  static const Json value(true);
  return value;
}
const Json& json_false() {
  static const Json value(false);
  return value;
}

Value boolean(bool value) { return Value::borrowed(value ? json_true() : json_false()); }

[[noreturn]] void fail(std::string cause) { throw TemplateFailure{std::move(cause)}; }

[[noreturn]] void fail_undefined(const Value& value) {
  fail("'" + std::string(value.undefined_name()) + "' is undefined");
}

bool is_null(const Value& value) { return value.json() != nullptr && value.json()->is_null(); }

// Python's slice indices resolved against a length.
struct SliceRange {
  std::size_t start;
  std::size_t count;
  std::ptrdiff_t step;
};

// A start, stop or step of a slice; none when left out or none.
struct Bound {
  bool present = false;
  std::int64_t value = 0;
};

// Booleans pass as 0 and 1 because read_number counts them as integers. Reals such as 2.0 are
// refused, and so are unsigned numbers above the signed 64-bit range, which read_number returns as
// reals.
Bound slice_bound(const Value& bound) {
  if (bound.is_undefined() || is_null(bound)) return Bound{};
  const std::optional<Number> number = read_number(bound);
  if (!number || !number->is_integer) {
    fail("slice indices must be integers or none, not '" + std::string(bound.type_name()) + "'");
  }
  return Bound{true, number->integer};
}

// Needs a nonzero step. The count is the distance between the ends divided by the step, rounded
// up: size 10, start 1, stop 8 and step 3 give (7 + 3 - 1) / 3 = 3, the items 1, 4 and 7.
SliceRange resolve_slice(Bound start, Bound stop, std::int64_t step, std::size_t size) {
  const auto length = static_cast<std::int64_t>(size);
  auto clamp = [&](std::int64_t index, std::int64_t low, std::int64_t high) {
    if (index < 0) index += length;
    return std::max(low, std::min(index, high));
  };
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t count = 0;
  if (step > 0) {
    first = start.present ? clamp(start.value, 0, length) : 0;
    last = stop.present ? clamp(stop.value, 0, length) : length;
    count = last > first ? (last - first + step - 1) / step : 0;
  } else {
    // Walking backwards, a last of -1 is the place before the first item. A given stop of -1
    // doesn't mean this, as the length is added to it first. Size 5, step -2 and no bounds give
    // first 4, last -1 and count (5 + 2 - 1) / 2 = 3: the items 4, 2 and 0.
    first = start.present ? clamp(start.value, -1, length - 1) : length - 1;
    last = stop.present ? clamp(stop.value, -1, length - 1) : -1;
    count = first > last ? (first - last - step - 1) / -step : 0;
  }
  // first is -1 only when the count is 0, as for an empty list walked backwards; the max keeps it
  // from becoming a huge unsigned start.
  return SliceRange{static_cast<std::size_t>(std::max<std::int64_t>(first, 0)),
                    static_cast<std::size_t>(count), static_cast<std::ptrdiff_t>(step)};
}

// Python's index: negative counts from the end; none when out of range.
std::optional<std::size_t> resolve_index(std::int64_t index, std::size_t size) {
  const auto length = static_cast<std::int64_t>(size);
  if (index < 0) index += length;
  if (index < 0 || index >= length) return std::nullopt;
  return static_cast<std::size_t>(index);
}

class Renderer {
 public:
  Renderer(const TemplateContext& context, bool autoescape, const RenderLimits& limits,
           std::string& out)
      : context_(context), autoescape_(autoescape), limits_(limits), out_(out) {
    filter_settings_.autoescape = autoescape;
    filter_settings_.max_text_bytes = limits.max_output_bytes;
  }

  void render(const Body& body) {
    for (const Node& node : body) {
      try {
        render_node(node);
      } catch (TemplateFailure& failure) {
        if (failure.line == 0) failure.line = node.line;
        throw;
      }
    }
  }

 private:
  void check_output() const {
    // Runs after the append, so out_ can exceed the limit by what the last node wrote before the
    // render stops.
    if (out_.size() > limits_.max_output_bytes) {
      fail("the output exceeds " + std::to_string(limits_.max_output_bytes) + " bytes");
    }
  }

  void render_node(const Node& node) {
    switch (node.kind) {
      case NodeKind::kText:
        out_ += node.text;
        check_output();
        return;
      case NodeKind::kOutput:
        write(eval(*node.expr));
        check_output();
        return;
      case NodeKind::kIf:
        for (const IfBranch& branch : node.branches) {
          if (!branch.condition || is_truthy(eval(*branch.condition))) {
            render(branch.body);
            return;
          }
        }
        return;
      case NodeKind::kFor:
        render_for(node);
        return;
    }
  }

  // Escaping waits until a value is written and skips values marked safe. Values that aren't text
  // are turned into text first and then escaped as a whole, because a list can hold strings with
  // HTML characters.
  void write(const Value& value) {
    const Json* json = value.json();
    if (json != nullptr && json->is_string()) {
      const std::string& text = json->get_ref<const std::string&>();
      if (autoescape_ && !value.is_safe()) {
        append_html_escaped(out_, text);
      } else {
        out_ += text;
      }
      return;
    }
    if (!autoescape_ || value.is_safe()) {
      append_text(out_, value);
      return;
    }
    append_html_escaped(out_, to_text(value));
  }

  // Loops.

  void count_iteration() {
    // The count covers all loops of the render together: an outer loop of 10 with an inner loop of
    // 10 uses 10 + 100 = 110 iterations.
    if (++iterations_ > limits_.max_loop_iterations) {
      fail("the template ran more than " + std::to_string(limits_.max_loop_iterations) +
           " loop iterations");
    }
  }

  void render_for(const Node& node) {
    // Evaluated before the loop variable enters the scope, so in a loop of x over x the second x
    // is the outer one.
    const Value iterable = eval(*node.expr);
    std::size_t size = 0;
    const Json* json = iterable.json();
    std::vector<std::size_t> offsets;
    if (iterable.is_undefined()) {
      size = 0;
    } else if (iterable.is_sequence()) {
      size = iterable.sequence_size();
    } else if (json->is_array() || json->is_object()) {
      size = json->size();
    } else if (json->is_string()) {
      offsets = code_point_offsets(json->get_ref<const std::string&>());
      size = offsets.size() - 1;
    } else {
      fail("a value of type '" + std::string(iterable.type_name()) + "' cannot be looped over");
    }
    // An undefined iterable ends up here as well. The loop variable isn't in scope yet, so its
    // name still means the outer one in the else body.
    if (size == 0) {
      render(node.else_body);
      return;
    }

    const std::size_t scope_size = scope_.size();
    scope_.emplace_back(node.variable, Value());
    // Kept as an index, since loops nested in the body push onto scope_ and may move its storage.
    const std::size_t item_slot = scope_.size() - 1;
    if (node.uses_loop) scope_.emplace_back("loop", Value());

    std::size_t index = 0;
    auto run = [&](Value item) {
      count_iteration();
      scope_[item_slot].second = std::move(item);
      // The loop entry was pushed last and nested loops drop theirs when they finish, so it is at
      // the back again for each iteration.
      if (node.uses_loop) scope_.back().second = Value::owned(loop_object(index, size));
      render(node.body);
      ++index;
    };
    if (iterable.is_sequence()) {
      for (std::size_t i = 0; i < size; ++i) run(iterable.sequence_item(i));
    } else if (json->is_array()) {
      for (const Json& item : *json) run(Value::member_of(iterable, item));
    } else if (json->is_object()) {
      for (const auto& [key, unused] : json->items()) run(Value::owned(Json(key)));
    } else {
      const std::string& text = json->get_ref<const std::string&>();
      // For 'aé' the offsets are 0, 1 and 3, which gives 'a' of one byte and 'é' of two.
      for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
        run(Value::owned(Json(text.substr(offsets[i], offsets[i + 1] - offsets[i]))));
      }
    }
    // Makes outer variables of the same name visible again. A failure skips this, which does no
    // harm as it ends the render.
    scope_.resize(scope_size);
  }

  // Needs index below size, or the unsigned subtractions would wrap. The first of 3 items has
  // index 1, revindex 3 and revindex0 2.
  static Json loop_object(std::size_t index, std::size_t size) {
    Json loop = Json::object();
    loop["index"] = index + 1;
    loop["index0"] = index;
    loop["revindex"] = size - index;
    loop["revindex0"] = size - index - 1;
    loop["first"] = index == 0;
    loop["last"] = index + 1 == size;
    loop["length"] = size;
    return loop;
  }

  // Expressions.

  Value lookup(std::string_view name) const {
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
      if (it->first == name) return it->second;
    }
    return context_.lookup(name);
  }

  Value eval(const Expr& expr) {
    try {
      return eval_expr(expr);
    } catch (TemplateFailure& failure) {
      if (failure.line == 0) failure.line = expr.line;
      throw;
    }
  }

  Value eval_expr(const Expr& expr) {
    switch (expr.kind) {
      case ExprKind::kLiteral:
        // Borrows from the parsed tree, which therefore has to outlive the value.
        return Value::borrowed(expr.literal);
      case ExprKind::kName:
        return lookup(expr.name);
      case ExprKind::kAttribute:
        return attribute(eval(*expr.children[0]), expr.name);
      case ExprKind::kItem:
        return item(eval(*expr.children[0]), eval(*expr.children[1]));
      case ExprKind::kSlice:
        return slice(expr);
      case ExprKind::kNot:
        return boolean(!is_truthy(eval(*expr.children[0])));
      case ExprKind::kNegate:
        return negate(eval(*expr.children[0]));
      case ExprKind::kAnd: {
        // Gives back an operand and not a boolean, and skips the right side when the left decides:
        // 0 and x gives 0 without evaluating x.
        Value left = eval(*expr.children[0]);
        if (!is_truthy(left)) return left;
        return eval(*expr.children[1]);
      }
      case ExprKind::kOr: {
        Value left = eval(*expr.children[0]);
        if (is_truthy(left)) return left;
        return eval(*expr.children[1]);
      }
      case ExprKind::kArithmetic:
        return arithmetic(expr.name, eval(*expr.children[0]), eval(*expr.children[1]));
      case ExprKind::kCompare:
        return compare(expr);
      case ExprKind::kTest:
        return test(expr);
      case ExprKind::kFilter: {
        // An undefined subject doesn't fail here but is passed on, so the filter decides what
        // becomes of it.
        const Value subject = eval(*expr.children[0]);
        std::vector<Value> args;
        args.reserve(expr.children.size() - 1);
        for (std::size_t i = 1; i < expr.children.size(); ++i) {
          args.push_back(eval(*expr.children[i]));
        }
        return apply_filter(expr.name, subject, args, filter_settings_);
      }
    }
    fail("unknown expression");
  }

  // A missing member is undefined and no error, but going on from it fails: if a is an object
  // without b, a.b gives an undefined value named b, and a.b.c fails with 'b' is undefined.
  static Value attribute(const Value& object, const std::string& name) {
    if (object.is_undefined()) fail_undefined(object);
    const Json* json = object.json();
    if (json != nullptr && json->is_object()) {
      if (auto it = json->find(name); it != json->end()) return Value::member_of(object, *it);
    }
    return Value::undefined(name);
  }

  static Value item(const Value& object, const Value& key) {
    if (object.is_undefined()) fail_undefined(object);
    // An undefined value keeps a view of its name, so the name has to outlive it, as a literal
    // does.
    const std::string_view missing = "item";
    if (object.is_sequence()) {
      const std::optional<Number> number = read_number(key);
      if (number && number->is_integer) {
        if (auto index = resolve_index(number->integer, object.sequence_size())) {
          return object.sequence_item(*index);
        }
      }
      return Value::undefined(missing);
    }
    const Json& json = *object.json();
    if (json.is_object()) {
      if (key.is_string()) {
        if (auto it = json.find(key.json()->get_ref<const std::string&>()); it != json.end()) {
          return Value::member_of(object, *it);
        }
      }
      return Value::undefined(missing);
    }
    const std::optional<Number> number = read_number(key);
    if (!number || !number->is_integer) return Value::undefined(missing);
    if (json.is_array()) {
      if (auto index = resolve_index(number->integer, json.size())) {
        return Value::member_of(object, json[*index]);
      }
    } else if (json.is_string()) {
      const std::string& text = json.get_ref<const std::string&>();
      const std::vector<std::size_t> offsets = code_point_offsets(text);
      if (auto index = resolve_index(number->integer, offsets.size() - 1)) {
        return Value::owned(
            Json(text.substr(offsets[*index], offsets[*index + 1] - offsets[*index])));
      }
    }
    return Value::undefined(missing);
  }

  Value slice(const Expr& expr) {
    const Value object = eval(*expr.children[0]);
    // Left-out parts are null children. The step is checked before the type of the object, so a
    // zero step is reported even for an undefined object.
    const Bound start = expr.children[1] ? slice_bound(eval(*expr.children[1])) : Bound{};
    const Bound stop = expr.children[2] ? slice_bound(eval(*expr.children[2])) : Bound{};
    const Bound given_step = expr.children[3] ? slice_bound(eval(*expr.children[3])) : Bound{};
    // Any step beyond the length picks at most one item, so bounding it changes no result and
    // keeps the index arithmetic from overflowing.
    constexpr std::int64_t kStepBound = std::int64_t{1} << 62;
    // Both ends are bounded because resolve_slice also computes -step, which doesn't exist for the
    // smallest 64-bit integer.
    const std::int64_t step =
        given_step.present ? std::clamp(given_step.value, -kStepBound, kStepBound) : 1;
    if (step == 0) fail("a slice step cannot be zero");
    if (object.is_undefined()) fail_undefined(object);
    if (object.is_sequence()) {
      const SliceRange range = resolve_slice(start, stop, step, object.sequence_size());
      // Stays lazy: slicing makes no items, it just narrows the view.
      return object.sequence_slice(range.start, range.count, range.step);
    }
    const Json& json = *object.json();
    if (json.is_array()) {
      const SliceRange range = resolve_slice(start, stop, step, json.size());
      Json items = Json::array();
      for (std::size_t i = 0; i < range.count; ++i) {
        items.push_back(
            json[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(range.start) +
                                          static_cast<std::ptrdiff_t>(i) * range.step)]);
      }
      return Value::owned(std::move(items));
    }
    if (json.is_string()) {
      const std::string& text = json.get_ref<const std::string&>();
      const std::vector<std::size_t> offsets = code_point_offsets(text);
      const SliceRange range = resolve_slice(start, stop, step, offsets.size() - 1);
      std::string part;
      for (std::size_t i = 0; i < range.count; ++i) {
        const auto at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(range.start) +
                                                 static_cast<std::ptrdiff_t>(i) * range.step);
        // Copies whole code points: for 'aéb' the offsets are 0, 1, 3 and 4, and a step of -1
        // gives 'béa'.
        part.append(text, offsets[at], offsets[at + 1] - offsets[at]);
      }
      Value result = Value::owned(Json(std::move(part)));
      return object.is_safe() ? Value::safe_text(to_text(result)) : result;
    }
    fail("a value of type '" + std::string(object.type_name()) + "' cannot be sliced");
  }

  static Value negate(const Value& operand) {
    if (operand.is_undefined()) fail_undefined(operand);
    const std::optional<Number> number = read_number(operand);
    if (!number)
      fail("a value of type '" + std::string(operand.type_name()) + "' cannot be negated");
    if (!number->is_integer) return Value::owned(Json(-number->real));
    // The smallest integer has no positive counterpart in 64 bits.
    if (number->integer == std::numeric_limits<std::int64_t>::min()) fail("integer overflow");
    return Value::owned(Json(-number->integer));
  }

  [[noreturn]] static void fail_operands(std::string_view op, const Value& a, const Value& b) {
    fail("unsupported operand types for " + std::string(op) + ": '" + std::string(a.type_name()) +
         "' and '" + std::string(b.type_name()) + "'");
  }

  // A text as a markup-aware join sees it: safe texts stay, others are escaped.
  static std::string as_markup(const Value& value) {
    if (value.is_safe()) return to_text(value);
    return html_escaped(to_text(value));
  }

  // If escaping is asked for and one side is safe, the other is escaped and the result marked
  // safe, so that write doesn't escape it a second time. Safe 'x' with plain 'a&b' gives
  // 'xa&amp;b'.
  Value joined(const Value& a, const Value& b, bool escape_with_markup) {
    std::string text;
    if (escape_with_markup && (a.is_safe() || b.is_safe())) {
      text = as_markup(a) + as_markup(b);
      check_text(text);
      return Value::safe_text(std::move(text));
    }
    text = to_text(a) + to_text(b);
    check_text(text);
    return Value::owned(Json(std::move(text)));
  }

  // Bounds texts made inside an expression, which check_output can't see because they may never
  // reach out_.
  void check_text(const std::string& text) const {
    if (text.size() > limits_.max_output_bytes) {
      fail("a text would exceed " + std::to_string(limits_.max_output_bytes) + " bytes");
    }
  }

  static bool is_list(const Value& value) {
    return value.is_sequence() || (value.json() != nullptr && value.json()->is_array());
  }
  static Json list_json(const Value& value) {
    return value.is_sequence() ? value.sequence_json() : *value.json();
  }

  Value arithmetic(const std::string& op, const Value& a, const Value& b) {
    // Handled before the undefined checks, so an undefined operand joins as empty text while the
    // other operators fail on it.
    if (op == "~") return joined(a, b, autoescape_);
    if (a.is_undefined()) fail_undefined(a);
    if (b.is_undefined()) fail_undefined(b);
    const std::optional<Number> x = read_number(a);
    const std::optional<Number> y = read_number(b);
    if (x && y) return number_arithmetic(op, *x, *y);
    if (op == "+") {
      // Python's str + Markup escapes the plain side whatever the setting.
      if (a.is_string() && b.is_string()) return joined(a, b, /*escape_with_markup=*/true);
      if (is_list(a) && is_list(b)) {
        Json items = list_json(a);
        for (const Json& item : list_json(b)) items.push_back(item);
        return Value::owned(std::move(items));
      }
    }
    fail_operands(op, a, b);
  }

  static Value number_arithmetic(const std::string& op, const Number& x, const Number& y) {
    // Division gives a real even for two integers: 7 / 2 is 3.5 and 6 / 2 is 3.0.
    if (op == "/") {
      const double divisor = y.is_integer ? static_cast<double>(y.integer) : y.real;
      if (divisor == 0) fail("division by zero");
      const double dividend = x.is_integer ? static_cast<double>(x.integer) : x.real;
      return Value::owned(Json(dividend / divisor));
    }
    if (x.is_integer && y.is_integer) {
      std::int64_t result = 0;
      bool overflow = false;
      // The builtins return true on overflow, so the render fails where the result would wrap.
      // Whatever is neither + nor - is multiplied, here and below, so a new operator needs a
      // branch of its own.
      if (op == "+") {
        overflow = __builtin_add_overflow(x.integer, y.integer, &result);
      } else if (op == "-") {
        overflow = __builtin_sub_overflow(x.integer, y.integer, &result);
      } else {
        overflow = __builtin_mul_overflow(x.integer, y.integer, &result);
      }
      if (overflow) fail("integer overflow");
      return Value::owned(Json(result));
    }
    const double a = x.is_integer ? static_cast<double>(x.integer) : x.real;
    const double b = y.is_integer ? static_cast<double>(y.integer) : y.real;
    if (op == "+") return Value::owned(Json(a + b));
    if (op == "-") return Value::owned(Json(a - b));
    return Value::owned(Json(a * b));
  }

  // Expects one more child than operators. In a < b < c, b is evaluated once and becomes the left
  // side of the second comparison, and c is not evaluated when a < b fails. Undefined operands are
  // accepted by == and != but fail in the ordering operators.
  Value compare(const Expr& expr) {
    Value left = eval(*expr.children[0]);
    for (std::size_t i = 0; i < expr.ops.size(); ++i) {
      Value right = eval(*expr.children[i + 1]);
      const std::string& op = expr.ops[i];
      bool holds = false;
      if (op == "==") {
        holds = values_equal(left, right);
      } else if (op == "!=") {
        holds = !values_equal(left, right);
      } else {
        holds = compare_values(op, left, right);
      }
      if (!holds) return boolean(false);
      left = std::move(right);
    }
    return boolean(true);
  }

  Value test(const Expr& expr) {
    const Value subject = eval(*expr.children[0]);
    bool holds = false;
    if (expr.name == "defined") {
      holds = !subject.is_undefined();
    } else if (expr.name == "undefined") {
      holds = subject.is_undefined();
    } else {
      holds = is_null(subject);
    }
    // The inequality applies the negation: for an undefined x, 'x is not defined' has holds false
    // and negated true, which gives true.
    return boolean(holds != expr.negated);
  }

  const TemplateContext& context_;
  bool autoescape_;
  RenderLimits limits_;
  FilterSettings filter_settings_;
  std::string& out_;
  // The innermost entry is last. The names are views, so the text they point to must live as long
  // as the entry.
  std::vector<std::pair<std::string_view, Value>> scope_;
  std::size_t iterations_ = 0;
};

}  // namespace

// A new Renderer starts with an empty scope and a count of zero. If it throws, out keeps what was
// appended so far.
void render_body(const Body& body, const TemplateContext& context, bool autoescape,
                 const RenderLimits& limits, std::string& out) {
  Renderer(context, autoescape, limits, out).render(body);
}

}  // namespace tarvelin::base::tmpl
