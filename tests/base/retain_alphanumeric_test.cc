/*
 * Checks that filtering a text down to its letters and digits works for scripts beyond ASCII and
 * drops bytes that are not valid UTF-8.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelin::base {
namespace {

struct RetainCase {
  const char* name;
  std::string input;
  std::string expected;
};

class RetainAlphanumeric : public ::testing::TestWithParam<RetainCase> {};

TEST_P(RetainAlphanumeric, KeepsOnlyLettersAndDigits) {
  EXPECT_EQ(retain_alphanumeric(GetParam().input), GetParam().expected);
}

// In the ill-formed case \xc3 announces a second byte, but "z" cannot be one: the lead byte is
// dropped alone and the "z" stays.
INSTANTIATE_TEST_SUITE_P(
    Texts, RetainAlphanumeric,
    ::testing::Values(RetainCase{"punctuation_and_blanks", "Full-Audit 2!", "FullAudit2"},
                      RetainCase{"underscores", "critical_only", "criticalonly"},
                      RetainCase{"accented_and_cjk", "Ünï-cödé 漢字", "Ünïcödé漢字"},
                      RetainCase{"other_digits", "٣ Ⅻ ½", "٣Ⅻ½"},  // Nd, Nl, No
                      RetainCase{"symbols_and_emoji", "a€b😀c", "abc"},
                      RetainCase{"ill_formed_bytes", "a\xff\xc3z", "az"},
                      RetainCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::base
