#include "quarnel/extraction/extraction_white_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin {
namespace {

// The collapse as first written: each run of plain ASCII copied on its own.
std::string reference_collapse_white_space(std::string_view text) {
  std::string out;
  bool pending_blank = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (byte == ' ' || (byte >= '\t' && byte <= '\r')) {
        pending_blank = !out.empty();
        ++pos;
        continue;
      }
      if (pending_blank) out.push_back(' ');
      pending_blank = false;
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    const char32_t c = base::next_code_point(text, pos);
    if (base::is_white_space(c)) {
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) out.push_back(' ');
    pending_blank = false;
    base::append_utf8(out, c);
  }
  return out;
}

TEST(CollapseWhiteSpaceTest, AgreesWithTheByteByByteCollapse) {
  const std::vector<std::string> texts = {
      "",
      " ",
      "a",
      "a b",
      " a b ",
      "one two three",
      "one  two\tthree\n four",
      "a b\xC2\xA0"
      "c d",
      "a \xC3\xA9 b",
      "caf\xC3\xA9 au lait",
      "end with blank ",
      "x \xFF y z",
      "a \x1F b",
      "a\x0B b \r\n c",
      "word \xE2\x80\x83word word",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(collapse_white_space(text), reference_collapse_white_space(text)) << text;
  }
}

// Long runs are passed over eight bytes at a time: each kind of byte that ends or interrupts a
// run must be seen at every offset in such a block and across two of them.
TEST(CollapseWhiteSpaceTest, AgreesWithTheByteByByteCollapseAtEveryOffset) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123";
  const std::vector<std::string> inserts = {
      " ", "  ", "\t", " \n", "\x01", "\x1F", "\x7F", "!~", "\xC3\xA9", "\xC2\xA0", "\xFF", " x ",
  };
  for (const std::string& insert : inserts) {
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      const std::string text = plain.substr(0, at) + insert + plain.substr(at);
      EXPECT_EQ(collapse_white_space(text), reference_collapse_white_space(text)) << text;
      const std::string twice = text + " " + text;
      EXPECT_EQ(collapse_white_space(twice), reference_collapse_white_space(twice)) << twice;
    }
  }
}

// Built piece by piece, the text is the collapse of the pieces put together: with white space
// between them for any pieces, and directly joined for valid UTF-8, where no character spans
// two pieces.
TEST(CollapsedTextTest, AgreesWithCollapsingTheJoinedPieces) {
  const std::vector<std::string> pieces = {
      "",
      " ",
      "\n\t ",
      "word",
      "  two  words  ",
      "a b\xC2\xA0",
      "\xC2\xA0nbsp",
      "\xE2\x80\x83x",
      "caf\xC3\xA9",
      "bad\xFF",
      "\xC3",
  };
  for (const std::string& first : pieces) {
    for (const std::string& second : pieces) {
      for (const std::string& third : pieces) {
        CollapsedText separated;
        for (const std::string& piece : {first, second, third}) {
          separated.separate();
          separated.append(piece);
        }
        EXPECT_EQ(separated.text(), collapse_white_space(first + " " + second + " " + third))
            << "'" << first << "', '" << second << "', '" << third << "'";
        const std::string joined = first + second + third;
        if (!base::is_valid_utf8(joined)) continue;
        CollapsedText direct;
        for (const std::string& piece : {first, second, third}) direct.append(piece);
        EXPECT_EQ(direct.take(), collapse_white_space(joined)) << joined;
      }
    }
  }
}

}  // namespace
}  // namespace tarvelin
