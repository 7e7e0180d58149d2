/*
 * Checks how a response body's bytes become UTF-8 text. One function reads the charset label from
 * a Content-Type value, another finds a declaration inside the document, and decode_body_text
 * picks the encoding and converts. The decoding table fixes the precedence: a byte order mark
 * beats the header, the header beats a meta tag, and UTF-8 is the fallback.
 */
#include "quarnel/http/body_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvelin::http {
namespace {

TEST(ContentTypeCharsetTest, ReadsTheParameter) {
  EXPECT_EQ(content_type_charset("text/html; charset=ISO-8859-1"), "ISO-8859-1");
  EXPECT_EQ(content_type_charset("text/html;charset=\"utf-8\""), "utf-8");
  // The parameter's name matches in any case and the spaces around its value are dropped, but the
  // label keeps its own spelling.
  EXPECT_EQ(content_type_charset("text/html; q=1; Charset = Shift_JIS ;x=y"), "Shift_JIS");
  EXPECT_FALSE(content_type_charset("text/html").has_value());
  EXPECT_FALSE(content_type_charset("text/html; charset=").has_value());
  // Here the word is another parameter's value, so a plain search for it would go wrong.
  EXPECT_FALSE(content_type_charset("text/html; boundary=charset").has_value());
}

TEST(DeclaredCharsetTest, FindsMetaAndXmlDeclarations) {
  EXPECT_EQ(declared_charset("<!doctype html><html><head><META CHARSET=windows-1252>"),
            "windows-1252");
  EXPECT_EQ(declared_charset("<head><meta http-equiv=\"Content-Type\" "
                             "content=\"text/html; charset=Shift_JIS\"></head>"),
            "Shift_JIS");
  EXPECT_EQ(declared_charset("<meta content='text/html;charset=\"euc-jp\"' "
                             "http-equiv=content-type>"),
            "euc-jp");
  EXPECT_EQ(declared_charset("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><urlset/>"),
            "ISO-8859-1");
  // A document that claims UTF-16 was read as ASCII-compatible to get that far.
  EXPECT_EQ(declared_charset("<meta charset=utf-16>"), "utf-8");

  // Four declarations that must not count: one inside a comment, a content attribute without its
  // http-equiv, a tag whose name merely begins with meta, and one that starts 1,100 bytes in,
  // beyond the part that is scanned.
  EXPECT_FALSE(declared_charset("<!-- <meta charset=koi8-r> --><p>").has_value());
  EXPECT_FALSE(declared_charset("<meta content=\"text/html; charset=koi8-r\">").has_value());
  EXPECT_FALSE(declared_charset("<metadata charset=koi8-r>").has_value());
  EXPECT_FALSE(declared_charset(std::string(1100, ' ') + "<meta charset=koi8-r>").has_value());
}

struct DecodeCase {
  std::string name;
  std::string bytes;
  std::optional<std::string> content_type;
  std::string text;
};

// Prints the name alone, since the bytes are often not valid UTF-8.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeBodyTextTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBodyTextTest, Decodes) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(decode_body_text(c.bytes, c.content_type), c.text);
}

// The literal after the UTF-8 mark is split because c, a and f are hex digits and would extend the
// escape. The UTF-16 row gives its length, 6, as its zero bytes would otherwise end the string. In
// the lossy row the cut-off pair E6 97 yields one replacement character, not two.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeBodyTextTest,
    ::testing::Values(
        DecodeCase{"latin1_header", "caf\xE9", "text/html; charset=ISO-8859-1", "caf\xC3\xA9"},
        // Latin-1 labels mean windows-1252, as in browsers: 0x93 and 0x94 are curly quotes.
        DecodeCase{"latin1_is_1252", "\x93q\x94", "text/html; charset=latin1",
                   "\xE2\x80\x9Cq\xE2\x80\x9D"},
        DecodeCase{"shift_jis_meta", "<meta charset=\"Shift_JIS\"><p>\x93\xFA\x96\x7B\x8C\xEA</p>",
                   std::nullopt,
                   "<meta charset=\"Shift_JIS\"><p>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</p>"},
        DecodeCase{"header_before_meta", "<meta charset=koi8-r>\xE9", "text/html; charset=cp1252",
                   "<meta charset=koi8-r>\xC3\xA9"},
        DecodeCase{"unknown_header_charset_then_meta", "<meta charset=windows-1252>\xE9",
                   "text/html; charset=no-such-charset", "<meta charset=windows-1252>\xC3\xA9"},
        DecodeCase{"bom_before_header",
                   "\xEF\xBB\xBF"
                   "caf\xC3\xA9",
                   "text/html; charset=latin1", "caf\xC3\xA9"},
        DecodeCase{"utf16_bom", std::string("\xFF\xFEh\0i\0", 6), std::nullopt, "hi"},
        DecodeCase{"utf8_default_lossy", "ok \xFF \xE6\x97", std::nullopt,
                   "ok \xEF\xBF\xBD \xEF\xBF\xBD"},
        DecodeCase{"invalid_in_declared_charset", "<meta charset=shift_jis>\x81", std::nullopt,
                   "<meta charset=shift_jis>\xEF\xBF\xBD"}));

// The 200,000 input bytes grow to 300,000 in UTF-8, so an output buffer sized to the input would
// cut the text short.
TEST(DecodeBodyTextTest, LargeBodiesConvertWholly) {
  std::string bytes;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    bytes += "\x93\xFA";  // 日 in Shift_JIS
    expected += "\xE6\x97\xA5";
  }
  EXPECT_EQ(decode_body_text(bytes, "text/html; charset=Shift_JIS"), expected);
}

}  // namespace
}  // namespace tarvelin::http
