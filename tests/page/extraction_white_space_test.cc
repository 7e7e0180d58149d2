#include "quarnel/page/extraction_white_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin {
namespace {

// The piece as first appended: a copy with its line feeds turned into blanks, then trimmed.
void reference_append_text_piece(std::string_view data, std::string& output) {
  std::string piece(data);
  for (char& c : piece) {
    if (c == '\n') c = ' ';
  }
  const std::string_view trimmed = base::trim_white_space(piece);
  if (trimmed.empty()) return;
  if (!output.empty()) {
    std::size_t start = output.size() - 1;
    const std::size_t floor = output.size() >= 4 ? output.size() - 4 : 0;
    while (start > floor && (static_cast<unsigned char>(output[start]) & 0xC0) == 0x80) --start;
    std::size_t at = start;
    if (!base::is_white_space(base::next_code_point(output, at))) output.push_back(' ');
  }
  output.append(trimmed);
}

// Every piece is appended after every other, so each ending of the output meets each start.
TEST(AppendTextPieceTest, AgreesWithTheCopyingAppend) {
  const std::vector<std::string> pieces = {
      "",
      "\n",
      " \n\t ",
      "word",
      "\nline\nfeeds\n",
      "  two  words  ",
      "\xC2\xA0nbsp\xC2\xA0",
      "\xE2\x80\x83"
      "em\nspace\xE2\x80\x83",
      "bad\xFF\n",
      "\n\xC3",
      "caf\xC3\xA9",
  };
  for (const std::string& first : pieces) {
    for (const std::string& second : pieces) {
      std::string expected = "x";
      std::string actual = "x";
      for (const std::string& piece : {first, second}) {
        reference_append_text_piece(piece, expected);
        append_text_piece(piece, actual);
      }
      EXPECT_EQ(actual, expected) << "'" << first << "' then '" << second << "'";
      std::string expected_alone;
      std::string actual_alone;
      reference_append_text_piece(first, expected_alone);
      append_text_piece(first, actual_alone);
      EXPECT_EQ(actual_alone, expected_alone) << first;
    }
  }
}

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
