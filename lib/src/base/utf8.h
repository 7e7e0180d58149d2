// UTF-8 validation, lossy conversion and scalar-value iteration.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::base {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequences.
bool is_valid_utf8(std::string_view text) noexcept;

// A copy of `text` in which every maximal ill-formed subpart is replaced by U+FFFD (the
// replacement rule of the WHATWG decoder and of Unicode's "best practice").
std::string utf8_lossy(std::string_view text);

// Decodes the scalar value that starts at `pos` in valid UTF-8 and moves `pos` past it.
// On ill-formed input it returns U+FFFD and moves past the maximal ill-formed subpart.
char32_t next_code_point(std::string_view text, std::size_t& pos) noexcept;

// Appends the UTF-8 form of a scalar value (surrogates and values above U+10FFFF as U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// Number of scalar values in valid UTF-8.
std::size_t count_code_points(std::string_view text) noexcept;

// The longest prefix of `text` of at most `max_bytes` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) noexcept;

// The first `count` scalar values of `text` (ill-formed subparts count as one each), or all of
// it when shorter.
std::string_view utf8_first_chars(std::string_view text, std::size_t count) noexcept;

// The byte offset at which each scalar value of `text` starts, followed by text.size(): value
// i spans offsets[i] to offsets[i + 1].
std::vector<std::size_t> code_point_offsets(std::string_view text);

// A view of text that is known to be valid UTF-8: callers that validate once hand this to the
// regex engine so it does not re-check the subject on every call.
class Utf8View {
 public:
  static std::optional<Utf8View> checked(std::string_view text) noexcept {
    if (!is_valid_utf8(text)) return std::nullopt;
    return Utf8View(text);
  }
  // For text that this process already validated or produced (for example by utf8_lossy).
  static Utf8View trusted(std::string_view text) noexcept { return Utf8View(text); }

  std::string_view view() const noexcept { return text_; }
  const char* data() const noexcept { return text_.data(); }
  std::size_t size() const noexcept { return text_.size(); }

 private:
  explicit Utf8View(std::string_view text) noexcept : text_(text) {}
  std::string_view text_;
};

}  // namespace tarvelin::base
