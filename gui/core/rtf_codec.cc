/*
 * Converts styled text runs to RTF and back. WriteRtf first gathers the colours into a table, then
 * writes the text as plain ASCII, with colour and bold control words only where the style changes.
 * ReadRtf makes one pass with an RtfReader, which keeps a stack of formatting states for the open
 * groups and sends the text through AddCharacter as code points. Neighbouring characters of equal
 * colour and boldness join into one run. Colours are looked up as characters arrive, so the colour
 * table has to precede the text that uses it.
 */
#include "core/rtf_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows code page 1252 for the bytes 0x80 to 0x9F; the others are Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

char32_t FromCp1252(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return byte;
}

// Writes one to four bytes by the size of the code point: 0x20AC becomes E2 82 AC. Surrogates must
// not get here; AddUtf16Unit pairs or replaces them first.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUnicodeEscape(std::string& rtf, char16_t unit) {
  rtf += "\\u" + std::to_string(static_cast<std::int16_t>(unit)) + "?";
}

void AppendText(std::string& rtf, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    if (c == '\n') {
      // The line break ends the control word and is dropped on reading, so a blank that starts the
      // next line of text is kept.
      rtf += "\\par\n";
    } else if (c == '\t') {
      rtf += "\\tab ";
    } else if (c == '\\' || c == '{' || c == '}') {
      rtf += '\\';
      rtf += static_cast<char>(c);
    } else if (c < 0x20) {
      // This drops '\r' too, so a "\r\n" in the text yields a single \par.
      continue;  // other control characters have no place in the view's text
    } else if (c < 0x80) {
      rtf += static_cast<char>(c);
    } else if (c < 0x10000) {
      AppendUnicodeEscape(rtf, static_cast<char16_t>(c));
    } else {
      const char32_t v = c - 0x10000;
      AppendUnicodeEscape(rtf, static_cast<char16_t>(0xD800 + (v >> 10)));
      AppendUnicodeEscape(rtf, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
}

// Destinations whose text is not part of the document.
bool IsSkippedDestination(std::string_view word) {
  static constexpr std::array<std::string_view, 18> kSkipped = {
      "fonttbl", "stylesheet",        "info",    "pict",      "header",    "footer",  "headerl",
      "headerr", "footerl",           "footerr", "object",    "listtable", "rsidtbl", "generator",
      "filetbl", "listoverridetable", "revtbl",  "themedata",
  };
  return std::find(kSkipped.begin(), kSkipped.end(), word) != kSkipped.end();
}

// Reads one document, once: Read moves the runs out and leaves at_ at the end. The text is only
// viewed, so it must outlive the reader, while the runs own their characters.
class RtfReader {
 public:
  explicit RtfReader(std::string_view rtf) : rtf_(rtf) {}

  std::vector<TextRun> Read() {
    while (at_ < rtf_.size()) {
      const char c = rtf_[at_];
      if (c == '{') {
        ++at_;
        // Saved before the group is examined, because SkipGroup restores the state from this entry
        // when it passes the closing brace itself.
        stack_.push_back(state_);
        if (StartsIgnorableGroup()) SkipGroup();
      } else if (c == '}') {
        ++at_;
        // A closing brace without an open group ends the reading; the runs gathered so far are
        // still returned.
        if (stack_.empty()) break;
        state_ = stack_.back();
        stack_.pop_back();
      } else if (c == '\\') {
        ++at_;
        ReadControl();
      } else if (c == '\r' || c == '\n') {
        ++at_;
      } else {
        ++at_;
        AddCharacter(FromCp1252(static_cast<unsigned char>(c)));
      }
    }
    FlushPending();
    EmitRun();
    return std::move(runs_);
  }

 private:
  struct State {
    size_t color = 0;  // index into the colour table; 0 is the default colour
    bool bold = false;
    int fallback_length = 1;  // \ucN: characters that follow each \uN as its fallback
  };

  struct ControlWord {
    std::string_view word;
    std::optional<long> parameter;
  };

  // A group that opens with \* or with a destination that holds no document text.
  bool StartsIgnorableGroup() {
    if (rtf_.substr(at_, 2) == "\\*") return true;
    if (at_ >= rtf_.size() || rtf_[at_] != '\\') return false;
    size_t end = at_ + 1;
    while (end < rtf_.size() && IsLetter(rtf_[end])) ++end;
    const std::string_view word = rtf_.substr(at_ + 1, end - at_ - 1);
    if (word == "colortbl") {
      // The table is read here, and its closing brace is left to Read, which then pops the group's
      // state; hence false, not a skip.
      at_ = end;
      ReadColorTable();
      return false;
    }
    return IsSkippedDestination(word);
  }

  // Skips to the brace that closes the group just opened, and leaves it.
  void SkipGroup() {
    // The opening brace is already consumed, so the count starts at one and reaches zero at its
    // partner.
    int depth = 1;
    while (at_ < rtf_.size() && depth > 0) {
      const char c = rtf_[at_++];
      if (c == '\\') {
        ++at_;  // an escaped brace does not count
      } else if (c == '{') {
        ++depth;
      } else if (c == '}') {
        --depth;
      }
    }
    if (!stack_.empty()) {
      state_ = stack_.back();
      stack_.pop_back();
    }
  }

  // "\redR\greenG\blueB;" per entry, an entry without them being the default colour; reads up
  // to, not including, the closing brace.
  void ReadColorTable() {
    colors_.clear();
    int red = 0, green = 0, blue = 0;
    bool any = false;
    while (at_ < rtf_.size() && rtf_[at_] != '}') {
      const char c = rtf_[at_];
      if (c == ';') {
        // An entry is stored at its semicolon. "{\colortbl ;\red255\green0\blue0;}" gives the
        // default colour at index 0 and red at index 1.
        colors_.push_back(any ? Rgb(static_cast<std::uint8_t>(red),
                                    static_cast<std::uint8_t>(green),
                                    static_cast<std::uint8_t>(blue))
                              : kDefaultTextColor);
        red = green = blue = 0;
        any = false;
        ++at_;
      } else if (c == '\\') {
        ++at_;
        const ControlWord control = ReadControlWord();
        const int value = static_cast<int>(std::clamp(control.parameter.value_or(0), 0L, 255L));
        if (control.word == "red") red = value, any = true;
        if (control.word == "green") green = value, any = true;
        if (control.word == "blue") blue = value, any = true;
      } else {
        ++at_;
      }
    }
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // The letters, parameter and delimiting blank of a control word after its backslash; an
  // empty word when a symbol follows the backslash (which is not consumed).
  ControlWord ReadControlWord() {
    const size_t start = at_;
    while (at_ < rtf_.size() && IsLetter(rtf_[at_])) ++at_;
    ControlWord control{rtf_.substr(start, at_ - start), std::nullopt};
    if (control.word.empty()) return control;
    const bool negative = at_ < rtf_.size() && rtf_[at_] == '-';
    size_t digits = at_ + (negative ? 1 : 0);
    if (digits < rtf_.size() && IsDigit(rtf_[digits])) {
      long value = 0;
      for (; digits < rtf_.size() && IsDigit(rtf_[digits]); ++digits) {
        // The cap keeps a long row of digits from overflowing: the value stays at or below
        // 1048576, so the next multiplication by ten still fits a 32-bit long.
        value = std::min(value * 10 + (rtf_[digits] - '0'), 1L << 20);
      }
      control.parameter = negative ? -value : value;
      at_ = digits;
    }
    // Just one blank belongs to the control word; a second one is document text.
    if (at_ < rtf_.size() && rtf_[at_] == ' ') ++at_;
    return control;
  }

  void ReadControl() {
    if (at_ >= rtf_.size()) return;
    const char symbol = rtf_[at_];
    if (!IsLetter(symbol)) {
      ++at_;
      ReadControlSymbol(symbol);
      return;
    }
    const ControlWord control = ReadControlWord();
    const std::string_view word = control.word;
    if (word == "par" || word == "line") {
      AddCharacter('\n');
    } else if (word == "tab") {
      AddCharacter('\t');
    } else if (word == "cf") {
      // A missing or negative index becomes 0, the default colour; one beyond the table is caught
      // in CurrentColor.
      state_.color = static_cast<size_t>(std::max(control.parameter.value_or(0), 0L));
    } else if (word == "b") {
      // A bare \b turns bold on, and \b0 turns it off.
      state_.bold = control.parameter.value_or(1) != 0;
    } else if (word == "plain") {
      state_.bold = false;
      state_.color = 0;
    } else if (word == "uc") {
      state_.fallback_length = static_cast<int>(std::max(control.parameter.value_or(1), 0L));
    } else if (word == "u" && control.parameter) {
      // The mask undoes the signed form: -10179 becomes 0xD83D again. Writers that give the
      // unsigned 55357 get the same unit.
      AddUtf16Unit(static_cast<char16_t>(*control.parameter & 0xFFFF));
      SkipFallback();
    }
  }

  void ReadControlSymbol(char symbol) {
    switch (symbol) {
      case '\\':
      case '{':
      case '}':
        AddCharacter(static_cast<unsigned char>(symbol));
        break;
      case '\'':
        if (const std::optional<unsigned char> byte = ReadHexByte()) {
          AddCharacter(FromCp1252(*byte));
        }
        break;
      case '~':
        AddCharacter(0x00A0);
        break;
      case '_':
        AddCharacter('-');
        break;
      case '\r':
      case '\n':
        AddCharacter('\n');
        break;
      default:
        break;  // \-, \| and other symbols carry no text
    }
  }

  // Consumes both characters even when they are not hex digits, in which case the escape adds
  // nothing. With fewer than two left, it moves to the end of the input.
  std::optional<unsigned char> ReadHexByte() {
    if (at_ + 2 > rtf_.size()) {
      at_ = rtf_.size();
      return std::nullopt;
    }
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int high = digit(rtf_[at_]);
    const int low = digit(rtf_[at_ + 1]);
    at_ += 2;
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<unsigned char>(high << 4 | low);
  }

  // The characters after \uN that stand in for it in readers without Unicode: a plain
  // character, a \'hh escape or a control symbol counts as one.
  void SkipFallback() {
    for (int k = 0; k < state_.fallback_length && at_ < rtf_.size(); ++k) {
      const char c = rtf_[at_];
      // A brace ends the fallback early and stays unread, so that Read keeps its stack in step
      // with the groups.
      if (c == '{' || c == '}') return;
      if (c != '\\') {
        ++at_;
        continue;
      }
      if (at_ + 1 < rtf_.size() && rtf_[at_ + 1] == '\'') {
        // Four characters make up a \'hh escape; the minimum holds the position within a truncated
        // one.
        at_ = std::min(at_ + 4, rtf_.size());
      } else if (at_ + 1 < rtf_.size() && !IsLetter(rtf_[at_ + 1])) {
        at_ += 2;
      } else {
        return;  // a control word ends the fallback
      }
    }
  }

  void AddUtf16Unit(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high half that is still waiting can no longer find its partner, so it becomes a
      // replacement character before this one takes its place.
      FlushPending();
      high_surrogate_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (high_surrogate_) {
        // Reverses the split in AppendText: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The high half is cleared before AddCharacter, which would otherwise take it for
        // unpaired.
        const char32_t c = 0x10000 + ((*high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00);
        high_surrogate_.reset();
        AddCharacter(c);
      } else {
        AddCharacter(kReplacement);
      }
      return;
    }
    AddCharacter(unit);
  }

  void FlushPending() {
    if (!high_surrogate_) return;
    high_surrogate_.reset();
    AddCharacter(kReplacement);
  }

  ColorRef CurrentColor() const {
    // Index 0 means the default colour whatever the table's first entry holds, and so does an
    // index past its end.
    return state_.color > 0 && state_.color < colors_.size() ? colors_[state_.color]
                                                             : kDefaultTextColor;
  }

  void AddCharacter(char32_t c) {
    if (high_surrogate_) {
      high_surrogate_.reset();
      AppendCharacter(kReplacement);
    }
    AppendCharacter(c);
  }

  void AppendCharacter(char32_t c) {
    const ColorRef color = CurrentColor();
    // The run is closed when a character of another style arrives, not at the control word, so
    // style changes without text between them leave no empty runs.
    if (!pending_.text.empty() && (pending_.color != color || pending_.bold != state_.bold)) {
      EmitRun();
    }
    pending_.color = color;
    pending_.bold = state_.bold;
    AppendUtf8(pending_.text, c);
  }

  void EmitRun() {
    if (pending_.text.empty()) return;
    runs_.push_back(std::move(pending_));
    pending_ = TextRun{};
  }

  std::string_view rtf_;
  size_t at_ = 0;
  State state_;
  std::vector<State> stack_;
  std::vector<ColorRef> colors_;
  std::optional<char16_t> high_surrogate_;
  TextRun pending_;
  std::vector<TextRun> runs_;
};

}  // namespace

// Two passes: the table must stand before the text, so the distinct colours are collected first,
// in order of appearance. The default colour gets an entry like the others when a run uses it.
std::string WriteRtf(const std::vector<TextRun>& runs) {
  std::vector<ColorRef> colors;
  for (const TextRun& run : runs) {
    if (std::find(colors.begin(), colors.end(), run.color) == colors.end()) {
      colors.push_back(run.color);
    }
  }
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"
      "{\\fonttbl{\\f0\\fmodern\\fcharset0 DejaVu Sans Mono;}}\n{\\colortbl ;";
  for (ColorRef color : colors) {
    rtf += "\\red" + std::to_string(RedOf(color)) + "\\green" + std::to_string(GreenOf(color)) +
           "\\blue" + std::to_string(BlueOf(color)) + ";";
  }
  rtf += "}\n\\f0\\fs22 ";
  size_t current_color = 0;
  bool bold = false;
  for (const TextRun& run : runs) {
    if (run.text.empty()) continue;
    // Plus one, because the lone semicolon that opens the table takes index 0. The first run with
    // text therefore differs from current_color and gets its \cf.
    const size_t color = static_cast<size_t>(std::find(colors.begin(), colors.end(), run.color) -
                                             colors.begin() + 1);
    if (color != current_color) {
      rtf += "\\cf" + std::to_string(color) + " ";
      current_color = color;
    }
    if (run.bold != bold) {
      rtf += run.bold ? "\\b " : "\\b0 ";
      bold = run.bold;
    }
    AppendText(rtf, run.text);
  }
  rtf += "}\n";
  return rtf;
}

std::vector<TextRun> ReadRtf(std::string_view rtf) { return RtfReader(rtf).Read(); }

}  // namespace tarvelin::gui
