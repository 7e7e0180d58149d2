/*
 * Checks WriteRtf and ReadRtf, which turn runs of coloured, bold or plain text into RTF and back.
 * The writer is held to its exact output once; after that, most checks go through the reader and
 * compare runs. Foreign and damaged input goes to the reader alone, which has to return runs and
 * not fail.
 */
#include "core/rtf_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "text_run_printer.h"

namespace tarvelin::gui {

namespace {

constexpr ColorRef kWhite = 0xFFFFFF;
// The lowest byte is red: 0x5555FF is red 255, green 85, blue 85, as in the colour table of the
// foreign text below.
constexpr ColorRef kRed = 0x5555FF;
constexpr ColorRef kGreen = 0x00FF00;

TEST(RtfCodecTest, WritesAColourTableAndOneControlWordPerChange) {
  EXPECT_EQ(WriteRtf({{"> ", 0xC8C8C8, false},
                      {"crawl {x}\n", kGreen, true},
                      {"caf\xC3\xA9\t\\", kWhite, false}}),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fmodern\\fcharset0 DejaVu Sans "
            "Mono;}}\n{\\colortbl ;\\red200\\green200\\blue200;\\red0\\green255\\blue0;"
            "\\red255\\green255\\blue255;}\n\\f0\\fs22 \\cf1 > \\cf2 \\b crawl \\{x\\}\\par\n"
            "\\cf3 \\b0 caf\\u233?\\tab \\\\}\n");
}

TEST(RtfCodecTest, RoundTripsColouredBoldAndNonAsciiRuns) {
  const std::vector<TextRun> runs = {
      {"> ", 0xC8C8C8, false},
      {"crawl https://bücher.test/\n", 0x00FFFF, false},
      {"Error: ", kRed, true},
      {"Seite {nicht} gefunden \\ 404\n", kWhite, false},
      {"中文 — emoji \xF0\x9F\x98\x80 \t end\n\n", kGreen, true},
      {"plain again", kWhite, false},
  };
  EXPECT_EQ(ReadRtf(WriteRtf(runs)), runs);
  EXPECT_EQ(ReadRtf(WriteRtf({})), std::vector<TextRun>{});
}

TEST(RtfCodecTest, InvalidUtf8IsWrittenAsReplacementCharacters) {
  // The literals are split because "b" is a hex digit and would otherwise be read as part of the
  // \xFF escape.
  EXPECT_EQ(ReadRtf(WriteRtf({{"a\xFF"
                               "b\xC3",
                               kWhite, false}})),
            (std::vector<TextRun>{{"a\xEF\xBF\xBD"
                                   "b\xEF\xBF\xBD",
                                   kWhite, false}}));
}

// RTF as a word processor writes it: a font table, a generator group, unknown control words,
// code page escapes, \line, \plain and \uc with longer fallbacks.
TEST(RtfCodecTest, ReadsForeignRtfAndSkipsWhatItDoesNotKnow) {
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil Consolas;}}\r\n"
      "{\\colortbl ;\\red255\\green85\\blue85;\\red0\\green255\\blue0;}\r\n"
      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
      "\\pard\\sa200\\sl276\\slmult1\\cf1\\b\\f0\\fs24 Error:\\b0  caf\\'e9 \\'80\\par\r\n"
      "\\cf2 ok\\line next\\plain  white\\uc2\\u8364 E\\'80!\\uc0\\u8212\\tab x{\\info{\\title T}}"
      "\\par\r\n}\r\n";
  EXPECT_EQ(ReadRtf(rtf), (std::vector<TextRun>{
                              {"Error:", kRed, true},
                              {" caf\xC3\xA9 \xE2\x82\xAC\n", kRed, false},
                              {"ok\nnext", kGreen, false},
                              {" white\xE2\x82\xAC!\xE2\x80\x94\tx\n", kWhite, false},
                          }));
}

TEST(RtfCodecTest, DamagedTextGivesWhatWasReadBeforeTheDamage) {
  EXPECT_EQ(ReadRtf("{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}\\cf1 partial text\\'"),
            (std::vector<TextRun>{{"partial text", 0x0000FF, false}}));
  EXPECT_EQ(ReadRtf("not rtf at all"), (std::vector<TextRun>{{"not rtf at all", kWhite, false}}));
  EXPECT_EQ(ReadRtf("{\\rtf1 a}} b"), (std::vector<TextRun>{{"a", kWhite, false}}));
  EXPECT_EQ(ReadRtf("{\\rtf1 \\u-10179?\\u-8704?\\u-10179? x}"),
            (std::vector<TextRun>{{"\xF0\x9F\x98\x80\xEF\xBF\xBD x", kWhite, false}}));
}

}  // namespace
}  // namespace tarvelin::gui
