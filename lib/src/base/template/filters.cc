/*
 * Carries out the template filters. apply_filter picks one by name; the filter checks its argument
 * count, reads its arguments and returns either the subject itself or a new Value, and a failed
 * check leaves as a TemplateFailure. Text is measured and cut by code point, while the size limit
 * counts bytes. In replace and truncate the safe mark of the values decides whether the parts put
 * together are escaped first, and whether the result is marked safe in turn.
 */
#include "base/template/filters.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/template/html_escape.h"
#include "base/template/python_number.h"
#include "base/template/template_error.h"
#include "base/utf8.h"

namespace tarvelin::base::tmpl {
namespace {

constexpr int kDefaultTruncateLength = 255;
constexpr int kDefaultTruncateLeeway = 5;
// Past this many places a double is already exact; larger precisions change nothing.
constexpr std::int64_t kMaxRoundPrecision = 400;

[[noreturn]] void fail(std::string cause) { throw TemplateFailure{std::move(cause)}; }

[[noreturn]] void fail_undefined(const Value& value) {
  fail("'" + std::string(value.undefined_name()) + "' is undefined");
}

void check_arity(std::string_view name, std::span<const Value> args, std::size_t min,
                 std::size_t max) {
  if (args.size() < min || args.size() > max) {
    std::string expected =
        min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
    fail("the filter '" + std::string(name) + "' takes " + expected + " argument" +
         (max == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
  }
}

std::int64_t integer_argument(std::string_view filter, std::string_view what, const Value& arg) {
  const std::optional<Number> number = read_number(arg);
  if (!number || !number->is_integer) {
    fail("the " + std::string(what) + " of '" + std::string(filter) +
         "' must be an integer, not '" + std::string(arg.type_name()) + "'");
  }
  return number->integer;
}

void check_size(std::size_t bytes, const FilterSettings& settings) {
  if (bytes > settings.max_text_bytes) {
    fail("a filter result would exceed " + std::to_string(settings.max_text_bytes) + " bytes");
  }
}

Value filter_default(const Value& subject, std::span<const Value> args) {
  check_arity("default", args, 0, 2);
  // Undefined and null are replaced at once; a subject that is merely falsy is replaced only when
  // a second argument is given and is truthy.
  const bool missing = subject.is_undefined() ||
                       (subject.json() != nullptr && subject.json()->is_null()) ||
                       (args.size() == 2 && is_truthy(args[1]) && !is_truthy(subject));
  if (!missing) return subject;
  return args.empty() ? Value::owned(Json("")) : args[0];
}

Value filter_length(const Value& subject, std::span<const Value> args) {
  check_arity("length", args, 0, 0);
  // Undefined values and sequences are answered before json() is dereferenced below, because it
  // can be null.
  if (subject.is_undefined()) return Value::owned(Json(0));
  if (subject.is_sequence()) return Value::owned(Json(subject.sequence_size()));
  const Json& json = *subject.json();
  if (json.is_string()) {
    // Counts code points, not bytes: "é" has length 1 although it takes two bytes.
    return Value::owned(Json(count_code_points(json.get_ref<const std::string&>())));
  }
  if (json.is_array() || json.is_object()) return Value::owned(Json(json.size()));
  fail("a value of type '" + std::string(subject.type_name()) + "' has no length");
}

double rounded_with_method(double value, std::int64_t precision, std::string_view method) {
  if (method == "common") return python_round(value, static_cast<int>(precision));
  const double scale = std::pow(10.0, static_cast<double>(precision));
  // Shifts the wanted places in front of the point, rounds to a whole number and shifts back:
  // 1.234 with precision 2 becomes 123.4, so ceil gives 124 and then 1.24, floor 123 and then
  // 1.23.
  const double scaled = value * scale;
  return (method == "ceil" ? std::ceil(scaled) : std::floor(scaled)) / scale;
}

Value filter_round(const Value& subject, std::span<const Value> args) {
  check_arity("round", args, 0, 2);
  std::int64_t precision = 0;
  if (!args.empty()) {
    precision = integer_argument("round", "precision", args[0]);
    if (precision < 0) fail("the precision of 'round' must not be negative");
  }
  std::string method = "common";
  if (args.size() == 2) {
    method = to_text(args[1]);
    if (method != "common" && method != "ceil" && method != "floor") {
      fail("the method of 'round' must be common, ceil or floor");
    }
  }
  // The arguments are checked before the subject, so a wrong method name is reported even when the
  // subject is undefined as well.
  if (subject.is_undefined()) fail_undefined(subject);
  const std::optional<Number> number = read_number(subject);
  if (!number) fail("a value of type '" + std::string(subject.type_name()) + "' cannot be rounded");
  // Also keeps the precision within the range of the int that python_round is given.
  precision = std::min(precision, kMaxRoundPrecision);
  if (number->is_integer) {
    // An integer has no places to round away, so it is returned without a detour through double,
    // which cannot hold every 64-bit integer. With ceil and floor the result is a real number even
    // for an integer subject.
    if (method == "common") return Value::owned(Json(number->integer));
    return Value::owned(
        Json(rounded_with_method(static_cast<double>(number->integer), precision, method)));
  }
  return Value::owned(Json(rounded_with_method(number->real, precision, method)));
}

// Python's str.replace: `count` below 0 replaces every occurrence; an empty `old` inserts
// `replacement` before every code point and at the end.
std::string replace_text(std::string_view text, std::string_view old, std::string_view replacement,
                         std::int64_t count, const FilterSettings& settings) {
  std::string out;
  if (old.empty()) {
    // The offsets hold the start of each code point and the end of the text, so there is one slot
    // per entry. For "ab" and replacement "-" there are 3 slots: a negative count gives "-a-b-", a
    // count of 2 gives "-a-b".
    const std::vector<std::size_t> offsets = code_point_offsets(text);
    const std::size_t slots = offsets.size();
    const std::size_t insertions =
        count < 0 ? slots : std::min(slots, static_cast<std::size_t>(count));
    check_size(text.size() + insertions * replacement.size(), settings);
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
      if (i < insertions) out += replacement;
      out.append(text, offsets[i], offsets[i + 1] - offsets[i]);
    }
    // The loop stops before the last offset, so the slot at the end of the text is filled here,
    // and only if the count reaches that far.
    if (insertions == slots) out += replacement;
    return out;
  }
  std::size_t start = 0;
  std::int64_t done = 0;
  for (std::size_t found = text.find(old);
       found != std::string_view::npos && (count < 0 || done < count);
       found = text.find(old, start)) {
    out.append(text, start, found - start);
    out += replacement;
    // Checked after each replacement, so a growing result is stopped soon after it passes the
    // limit instead of being built in full.
    check_size(out.size(), settings);
    // Continues behind the match in the original text, so inserted text is never searched. A count
    // of 0 skips the loop and copies the text as it is.
    start = found + old.size();
    ++done;
  }
  out.append(text, start, std::string_view::npos);
  check_size(out.size(), settings);
  return out;
}

// A text argument as a Markup-aware engine sees it: safe texts stay, others are escaped.
std::string as_markup(const Value& value) {
  // Escaping a safe text again would turn its "&lt;" into "&amp;lt;".
  if (value.is_safe()) return to_text(value);
  return html_escaped(to_text(value));
}

Value filter_replace(const Value& subject, std::span<const Value> args,
                     const FilterSettings& settings) {
  check_arity("replace", args, 2, 3);
  // Without a third argument, -1 asks replace_text for every occurrence.
  const std::int64_t count = args.size() == 3 ? integer_argument("replace", "count", args[2]) : -1;
  const Value& old = args[0];
  const Value& replacement = args[1];
  // With escaping on, a safe argument turns the subject into markup, so the result stays
  // safe and every part of it is escaped exactly once.
  bool markup = subject.is_safe();
  std::string text = to_text(subject);
  // For example, the plain subject "a<b" with "a" replaced by the safe text "<i>" is first escaped
  // to "a&lt;b" and then becomes "<i>&lt;b".
  if (settings.autoescape && !markup && (old.is_safe() || replacement.is_safe())) {
    text = html_escaped(text);
    markup = true;
  }
  if (!markup) {
    return Value::owned(
        Json(replace_text(text, to_text(old), to_text(replacement), count, settings)));
  }
  // The searched text is escaped like the subject: in markup, a plain "<" has to be looked up as
  // "&lt;" to be found.
  return Value::safe_text(
      replace_text(text, as_markup(old), as_markup(replacement), count, settings));
}

Value filter_truncate(const Value& subject, std::span<const Value> args) {
  check_arity("truncate", args, 0, 4);
  const std::int64_t length =
      args.empty() ? kDefaultTruncateLength : integer_argument("truncate", "length", args[0]);
  const bool kill_words = args.size() > 1 && is_truthy(args[1]);
  const std::string end = args.size() > 2 ? to_text(args[2]) : "...";
  // A null leeway counts as not given and takes the default.
  const std::int64_t leeway =
      args.size() > 3 && !(args[3].json() != nullptr && args[3].json()->is_null())
          ? integer_argument("truncate", "leeway", args[3])
          : kDefaultTruncateLeeway;
  const auto end_length = static_cast<std::int64_t>(count_code_points(end));
  // The ending is part of the allowed length. This check also keeps length - end_length, used as
  // an index below, from going negative.
  if (length < end_length) {
    fail("the length of 'truncate' must be at least " + std::to_string(end_length) + ", not " +
         std::to_string(length));
  }
  if (leeway < 0) fail("the leeway of 'truncate' must not be negative");
  if (subject.is_undefined()) return subject;
  if (!subject.is_string()) {
    fail("'truncate' needs a text, not a value of type '" + std::string(subject.type_name()) + "'");
  }
  const std::string& text = subject.json()->get_ref<const std::string&>();
  const std::vector<std::size_t> offsets = code_point_offsets(text);
  // The last offset is the end of the text, not a character.
  const auto characters = static_cast<std::int64_t>(offsets.size() - 1);
  // Compared without adding, so that no length or leeway can overflow.
  if (characters <= length || characters - length <= leeway) return subject;
  // With length 9, leeway 5 and "...", the 15 characters of "foo bar baz qux" are 6 over, so the
  // first 9 - 3 = 6 are kept: "foo ba".
  std::string kept = text.substr(0, offsets[static_cast<std::size_t>(length - end_length)]);
  if (!kill_words) {
    // Drops the word that was cut, together with the space before it: "foo ba" becomes "foo", and
    // the result is "foo...". A text without a space keeps its cut word.
    const std::size_t space = kept.rfind(' ');
    if (space != std::string::npos) kept.resize(space);
  }
  // The result is marked safe like the subject, so the ending must be escaped before it is joined.
  if (subject.is_safe()) return Value::safe_text(kept + html_escaped(end));
  return Value::owned(Json(kept + end));
}

Value filter_safe(const Value& subject, std::span<const Value> args) {
  check_arity("safe", args, 0, 0);
  if (subject.is_safe()) return subject;
  return Value::safe_text(to_text(subject));
}

}  // namespace

Value apply_filter(std::string_view name, const Value& subject, std::span<const Value> args,
                   const FilterSettings& settings) {
  if (name == "default") return filter_default(subject, args);
  if (name == "length") return filter_length(subject, args);
  if (name == "round") return filter_round(subject, args);
  if (name == "replace") return filter_replace(subject, args, settings);
  if (name == "truncate") return filter_truncate(subject, args);
  // Any name not matched above ends up here, so callers must pass one of the six names.
  return filter_safe(subject, args);
}

}  // namespace tarvelin::base::tmpl
