#include "base/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <utility>

namespace tarvelin::base {
namespace {

// \C could end a match inside a UTF-8 character, and every later search trusts the offsets.
constexpr std::uint32_t kCompileOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C;

// Built-in patterns are ours and run over whole pages: PCRE2's own default bounds.
constexpr std::uint32_t kBuiltinMatchLimit = 10'000'000;
constexpr std::uint32_t kBuiltinDepthLimit = 10'000'000;
// The interpreter keeps its backtracking frames on the heap; PCRE2's default allows 20 GB.
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;

struct CodeFree {
  void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* context) const noexcept {
    pcre2_match_context_free(context);
  }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeFree>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataFree>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, MatchContextFree>;

// PCRE2 10.42 counts only letters, numbers and "_" as word characters, even with PCRE2_UCP.
// Unicode's word characters also take in combining marks (a decomposed "é" is one word) and
// all connector punctuation, so \w, \W, \b and \B are spelled out with these properties.
constexpr std::string_view kWordProperties = R"(\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control})";

std::string word_class(bool negated) {
  return std::string(negated ? "[^" : "[") + std::string(kWordProperties) + "]";
}

std::string word_boundary(bool negated) {
  const std::string w = word_class(false);
  return negated ? "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))"
                 : "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
}

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Rewrites the word escapes of a pattern. It follows PCRE2's syntax only as far as it needs
// to know where an escape stands: inside or outside a character class, in a \Q...\E quote, or
// in a comment (whether "#" starts one depends on (?x), which groups scope).
class WordEscapeSpeller {
 public:
  WordEscapeSpeller(std::string_view pattern, bool extended) : p_(pattern), extended_{extended} {}

  std::string run() {
    while (i_ < p_.size()) {
      const char c = p_[i_];
      if (c == '\\') {
        escape(false);
      } else if (c == '[') {
        character_class();
      } else if (c == '(') {
        open_group();
      } else if (c == ')') {
        if (extended_.size() > 1) extended_.pop_back();
        copy(1);
      } else if (c == '#' && extended_.back()) {
        copy_through("\n");
      } else {
        copy(1);
      }
    }
    return std::move(out_);
  }

 private:
  char at(std::size_t ahead) const noexcept {
    return i_ + ahead < p_.size() ? p_[i_ + ahead] : '\0';
  }

  void copy(std::size_t count) {
    count = std::min(count, p_.size() - i_);
    out_.append(p_.substr(i_, count));
    i_ += count;
  }

  void copy_through(std::string_view terminator) {
    const std::size_t found = p_.find(terminator, i_);
    copy(found == std::string_view::npos ? p_.size() - i_ : found + terminator.size() - i_);
  }

  void escape(bool in_class) {
    const char e = at(1);
    if (e == 'Q') {
      copy(2);
      copy_through("\\E");
      return;
    }
    if (e == 'c') {  // \cX: X is taken as it stands, even "[" or "\"
      copy(3);
      return;
    }
    std::string spelled;
    if (e == 'w') {
      spelled = in_class ? std::string(kWordProperties) : word_class(false);
    } else if (!in_class && e == 'W') {
      spelled = word_class(true);
    } else if (!in_class && (e == 'b' || e == 'B')) {
      spelled = word_boundary(e == 'B');
    }
    if (spelled.empty()) {
      copy(2);
    } else {
      out_ += spelled;
      i_ += 2;
    }
  }

  void character_class() {
    copy(1);
    if (at(0) == '^') copy(1);
    if (at(0) == ']') copy(1);  // a "]" first in the class is a member
    while (i_ < p_.size()) {
      const char c = p_[i_];
      if (c == '\\') {
        escape(true);
      } else if (c == '[' && posix_class_length() > 0) {
        copy(posix_class_length());
      } else if (c == ']') {
        copy(1);
        return;
      } else {
        copy(1);
      }
    }
  }

  // Length of a "[:name:]" (or "[.x.]", "[=x=]") item at the cursor, 0 when there is none;
  // the same test PCRE2 makes.
  std::size_t posix_class_length() const noexcept {
    const char terminator = at(1);
    if (terminator != ':' && terminator != '.' && terminator != '=') return 0;
    for (std::size_t j = i_ + 2; j < p_.size(); ++j) {
      const char next = j + 1 < p_.size() ? p_[j + 1] : '\0';
      if (p_[j] == '\\' && (next == ']' || next == '\\')) {
        ++j;
      } else if ((p_[j] == '[' && next == terminator) || p_[j] == ']') {
        return 0;
      } else if (p_[j] == terminator && next == ']') {
        return j + 2 - i_;
      }
    }
    return 0;
  }

  void open_group() {
    if (at(1) == '*') {
      if (at(2) >= 'a' && at(2) <= 'z') {  // an assertion by name, as in (*pla:...)
        extended_.push_back(extended_.back());
        copy(2);
      } else {  // a verb such as (*UTF) or (*MARK:name)
        copy_through(")");
      }
      return;
    }
    if (at(1) == '?') {
      if (at(2) == '#') {
        copy_through(")");
        return;
      }
      if (option_setting()) return;
    }
    extended_.push_back(extended_.back());
    copy(1);
  }

  // "(?flags)" changes the options of the enclosing group; "(?flags:" opens a group with them.
  bool option_setting() {
    bool extended = extended_.back();
    bool unset = false;
    std::size_t j = i_ + 2;
    for (; j < p_.size() && (is_ascii_letter(p_[j]) || p_[j] == '-' || p_[j] == '^'); ++j) {
      if (p_[j] == '^') extended = false;
      if (p_[j] == '-') unset = true;
      if (p_[j] == 'x') extended = !unset;
    }
    if (j >= p_.size() || (p_[j] != ')' && p_[j] != ':')) return false;
    if (p_[j] == ')') {
      extended_.back() = extended;
    } else {
      extended_.push_back(extended);
    }
    copy(j + 1 - i_);
    return true;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  std::string out_;
  std::vector<bool> extended_;  // whether (?x) is in force, per open group
};

CodePtr compile_code(std::string_view pattern, std::uint32_t options, int& error_code,
                     PCRE2_SIZE& error_offset) {
  const char* text = pattern.empty() ? "" : pattern.data();
  return CodePtr(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), pattern.size(), options,
                               &error_code, &error_offset, nullptr));
}

std::string error_text(int error_code, PCRE2_SIZE error_offset) {
  std::array<PCRE2_UCHAR, 256> message{};
  pcre2_get_error_message(error_code, message.data(), message.size());
  return std::string(reinterpret_cast<const char*>(message.data())) + " at offset " +
         std::to_string(error_offset);
}

std::shared_ptr<const std::vector<NamedGroup>> read_named_groups(const pcre2_code* code) {
  std::uint32_t count = 0;
  std::uint32_t entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  if (count == 0) return nullptr;
  auto names = std::make_shared<std::vector<NamedGroup>>();
  for (std::uint32_t n = 0; n < count; ++n) {
    // Each entry: the group number in two bytes, most significant first, then the name.
    PCRE2_SPTR entry = table + static_cast<std::size_t>(n) * entry_size;
    names->push_back({reinterpret_cast<const char*>(entry + 2),
                      static_cast<std::size_t>(entry[0] << 8 | entry[1])});
  }
  return names;
}

MatchDataPtr new_match_data(std::size_t pairs) {
  MatchDataPtr data(pcre2_match_data_create(static_cast<std::uint32_t>(pairs), nullptr));
  if (!data) throw std::bad_alloc();
  return data;
}

bool starts_character(Utf8View subject, std::size_t offset) noexcept {
  if (offset == subject.size()) return true;
  return offset < subject.size() &&
         (static_cast<unsigned char>(subject.data()[offset]) & 0xC0) != 0x80;
}

void set(MatchStatus* status, MatchStatus value) noexcept {
  if (status) *status = value;
}

// Runs `search` on a subject that is valid UTF-8; any other subject has no matches and gives
// `no_match`.
template <typename Result, typename Search>
Result on_checked(std::string_view subject, MatchStatus* status, Result no_match, Search search) {
  if (const std::optional<Utf8View> checked = Utf8View::checked(subject)) return search(*checked);
  set(status, MatchStatus::no_match);
  return no_match;
}

}  // namespace

struct Regex::Impl {
  std::string pattern;
  CodePtr code;
  MatchContextPtr context;
  bool jit = false;
  std::size_t group_count = 0;
  std::shared_ptr<const std::vector<NamedGroup>> names;  // null when the pattern names none

  // One search from `start`; on a match the match data holds its offsets.
  MatchStatus search(Utf8View subject, std::size_t start, std::uint32_t options,
                     pcre2_match_data* data) const {
    if (!starts_character(subject, start)) return MatchStatus::no_match;
    const auto text = reinterpret_cast<PCRE2_SPTR>(subject.size() ? subject.data() : "");
    int rc = PCRE2_ERROR_JIT_STACKLIMIT;
    if (jit) {
      rc = pcre2_jit_match(code.get(), text, subject.size(), start, options, data, context.get());
    }
    // Without JIT, or when a search outgrows the JIT stack, the interpreter runs it: its
    // backtracking lives on the heap, bounded by the depth and heap limits.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      rc = pcre2_match(code.get(), text, subject.size(), start,
                       options | PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, data, context.get());
    }
    if (rc >= 0) return MatchStatus::matched;
    if (rc == PCRE2_ERROR_NOMATCH) return MatchStatus::no_match;
    return MatchStatus::limit_exceeded;
  }

  // Calls `on_match` with the offsets of each match of find_all, left to right.
  template <typename OnMatch>
  MatchStatus each_match(Utf8View subject, std::size_t pairs, OnMatch on_match) const {
    const MatchDataPtr data = new_match_data(pairs);
    std::size_t offset = 0;
    std::uint32_t options = 0;
    bool matched = false;
    for (;;) {
      const MatchStatus status = search(subject, offset, options, data.get());
      if (status == MatchStatus::no_match && matched) return MatchStatus::matched;
      if (status != MatchStatus::matched) return status;
      matched = true;
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
      on_match(ovector);
      // The next search starts where this match ended and may not report an empty match
      // there, so every round moves forward and no match overlaps another.
      offset = ovector[1];
      options = PCRE2_NOTEMPTY_ATSTART;
    }
  }

  Captures captures_of(Utf8View subject, const PCRE2_SIZE* ovector) const {
    return Captures(subject.view(),
                    std::vector<std::size_t>(ovector, ovector + 2 * (group_count + 1)), names);
  }
};

Match Captures::whole() const noexcept {
  return Match{offsets_[0], offsets_[1], subject_.substr(offsets_[0], offsets_[1] - offsets_[0])};
}

std::optional<Match> Captures::group(std::size_t index) const noexcept {
  if (index >= size() || offsets_[2 * index] == PCRE2_UNSET) return std::nullopt;
  const std::size_t start = offsets_[2 * index];
  const std::size_t end = offsets_[2 * index + 1];
  return Match{start, end, subject_.substr(start, end - start)};
}

std::optional<Match> Captures::named(std::string_view name) const noexcept {
  if (!names_) return std::nullopt;
  for (const NamedGroup& entry : *names_) {
    if (entry.name != name) continue;
    if (std::optional<Match> match = group(entry.index)) return match;
  }
  return std::nullopt;
}

Regex::Regex(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

const Regex& Regex::builtin(std::string_view pattern) {
  RegexOptions options;
  options.match_limit = kBuiltinMatchLimit;
  options.depth_limit = kBuiltinDepthLimit;
  std::string error;
  std::optional<Regex> regex = compile(pattern, options, &error);
  if (!regex) {
    throw std::logic_error("built-in regex \"" + std::string(pattern) + "\": " + error);
  }
  // Never destroyed: other threads may still be matching while the process exits.
  return *new Regex(std::move(*regex));
}

std::optional<Regex> Regex::compile(std::string_view pattern, const RegexOptions& options,
                                    std::string* error) {
  std::uint32_t flags = kCompileOptions;
  if (options.caseless) flags |= PCRE2_CASELESS;
  if (options.extended) flags |= PCRE2_EXTENDED;
  const std::string spelled = WordEscapeSpeller(pattern, options.extended).run();
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  CodePtr code = compile_code(spelled, flags, error_code, error_offset);
  if (!code) {
    // Report the fault against the pattern as written, not against its spelled-out form.
    if (spelled != pattern) compile_code(pattern, flags, error_code, error_offset);
    if (error) *error = error_text(error_code, error_offset);
    return std::nullopt;
  }

  auto impl = std::make_unique<Impl>();
  impl->pattern = std::string(pattern);
  impl->jit = pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) == 0;
  std::uint32_t capture_count = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &capture_count);
  impl->group_count = capture_count;
  impl->names = read_named_groups(code.get());
  impl->context.reset(pcre2_match_context_create(nullptr));
  if (!impl->context) throw std::bad_alloc();
  pcre2_set_match_limit(impl->context.get(), options.match_limit);
  pcre2_set_depth_limit(impl->context.get(), options.depth_limit);
  pcre2_set_heap_limit(impl->context.get(), kHeapLimitKib);
  impl->code = std::move(code);
  return Regex(std::move(impl));
}

const std::string& Regex::pattern() const noexcept { return impl_->pattern; }

std::size_t Regex::group_count() const noexcept { return impl_->group_count; }

std::span<const NamedGroup> Regex::named_groups() const noexcept {
  if (!impl_->names) return {};
  return *impl_->names;
}

bool Regex::is_match(Utf8View subject, MatchStatus* status) const {
  const MatchDataPtr data = new_match_data(1);
  const MatchStatus result = impl_->search(subject, 0, 0, data.get());
  set(status, result);
  return result == MatchStatus::matched;
}

std::optional<Match> Regex::find(Utf8View subject, std::size_t start, MatchStatus* status) const {
  const MatchDataPtr data = new_match_data(1);
  const MatchStatus result = impl_->search(subject, start, 0, data.get());
  set(status, result);
  if (result != MatchStatus::matched) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  return Match{ovector[0], ovector[1], subject.view().substr(ovector[0], ovector[1] - ovector[0])};
}

std::vector<Match> Regex::find_all(Utf8View subject, MatchStatus* status) const {
  std::vector<Match> matches;
  const MatchStatus result = impl_->each_match(subject, 1, [&](const PCRE2_SIZE* ovector) {
    matches.push_back(
        {ovector[0], ovector[1], subject.view().substr(ovector[0], ovector[1] - ovector[0])});
  });
  set(status, result);
  return matches;
}

std::size_t Regex::count(Utf8View subject, MatchStatus* status) const {
  std::size_t matches = 0;
  const MatchStatus result = impl_->each_match(subject, 1, [&](const PCRE2_SIZE*) { ++matches; });
  set(status, result);
  return matches;
}

std::optional<Captures> Regex::captures(Utf8View subject, std::size_t start,
                                        MatchStatus* status) const {
  const MatchDataPtr data = new_match_data(impl_->group_count + 1);
  const MatchStatus result = impl_->search(subject, start, 0, data.get());
  set(status, result);
  if (result != MatchStatus::matched) return std::nullopt;
  return impl_->captures_of(subject, pcre2_get_ovector_pointer(data.get()));
}

std::vector<Captures> Regex::captures_all(Utf8View subject, MatchStatus* status) const {
  std::vector<Captures> all;
  const MatchStatus result = impl_->each_match(
      subject, impl_->group_count + 1,
      [&](const PCRE2_SIZE* ovector) { all.push_back(impl_->captures_of(subject, ovector)); });
  set(status, result);
  return all;
}

std::string Regex::replace_all(Utf8View subject, std::string_view replacement,
                               MatchStatus* status) const {
  const std::string_view text = subject.view();
  std::string out;
  std::size_t copied = 0;
  const MatchStatus result = impl_->each_match(subject, 1, [&](const PCRE2_SIZE* ovector) {
    out.append(text.substr(copied, ovector[0] - copied));
    out.append(replacement);
    copied = ovector[1];
  });
  out.append(text.substr(copied));
  set(status, result);
  return out;
}

bool Regex::is_match(std::string_view subject, MatchStatus* status) const {
  return on_checked(subject, status, false, [&](Utf8View s) { return is_match(s, status); });
}

std::optional<Match> Regex::find(std::string_view subject, std::size_t start,
                                 MatchStatus* status) const {
  return on_checked(subject, status, std::optional<Match>(),
                    [&](Utf8View s) { return find(s, start, status); });
}

std::vector<Match> Regex::find_all(std::string_view subject, MatchStatus* status) const {
  return on_checked(subject, status, std::vector<Match>(),
                    [&](Utf8View s) { return find_all(s, status); });
}

std::size_t Regex::count(std::string_view subject, MatchStatus* status) const {
  return on_checked(subject, status, std::size_t{0}, [&](Utf8View s) { return count(s, status); });
}

std::optional<Captures> Regex::captures(std::string_view subject, std::size_t start,
                                        MatchStatus* status) const {
  return on_checked(subject, status, std::optional<Captures>(),
                    [&](Utf8View s) { return captures(s, start, status); });
}

std::vector<Captures> Regex::captures_all(std::string_view subject, MatchStatus* status) const {
  return on_checked(subject, status, std::vector<Captures>(),
                    [&](Utf8View s) { return captures_all(s, status); });
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement,
                               MatchStatus* status) const {
  return on_checked(subject, status, std::string(subject),
                    [&](Utf8View s) { return replace_all(s, replacement, status); });
}

}  // namespace tarvelin::base
