/*
 * Checks the pieces from which a Chrome UX Report request is put together: the device class read
 * from free text, the escaping of a query value, and the JSON body. Each function is called on its
 * own and its result compared exactly. The form factor is the link between them, since the value
 * that parse_form_factor yields decides whether crux_request_body writes a formFactor member.
 */
#include "quarnel/field_vitals/crux_request.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

struct FormFactorCase {
  const char* text;
  FormFactor expected;
};

class ParseFormFactorTest : public ::testing::TestWithParam<FormFactorCase> {};

TEST_P(ParseFormFactorTest, MatchesWholeWordsInAnyCase) {
  EXPECT_EQ(parse_form_factor(GetParam().text), GetParam().expected);
}

// Spaces and tabs around the word are dropped before matching. Unknown or empty text is no error
// and falls back to kAll. "mobiles" and "google-desktop" would be matched wrongly by a prefix or
// substring search.
INSTANTIATE_TEST_SUITE_P(Texts, ParseFormFactorTest,
                         ::testing::Values(FormFactorCase{" Mobile ", FormFactor::kPhone},
                                           FormFactorCase{"phone", FormFactor::kPhone},
                                           FormFactorCase{"MOBILE\t", FormFactor::kPhone},
                                           FormFactorCase{"DESKTOP", FormFactor::kDesktop},
                                           FormFactorCase{"Tablet", FormFactor::kTablet},
                                           FormFactorCase{"google-desktop", FormFactor::kAll},
                                           FormFactorCase{"auto", FormFactor::kAll},
                                           FormFactorCase{"", FormFactor::kAll},
                                           FormFactorCase{"mobiles", FormFactor::kAll}));

struct EncodeCase {
  const char* text;
  const char* expected;
};

class PercentEncodeQueryValueTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncodeQueryValueTest, KeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(percent_encode_query_value(GetParam().text), GetParam().expected);
}

// Escaping works byte by byte with uppercase hex digits, so the two UTF-8 bytes C3 A9 become
// "%C3%A9". A space becomes "%20" and not "+". A percent sign is escaped too, so a value that is
// already encoded would be encoded a second time.
INSTANTIATE_TEST_SUITE_P(
    Texts, PercentEncodeQueryValueTest,
    ::testing::Values(EncodeCase{"", ""}, EncodeCase{"AZaz09-._~", "AZaz09-._~"},
                      EncodeCase{"a+b/c", "a%2Bb%2Fc"}, EncodeCase{"\xC3\xA9", "%C3%A9"},
                      EncodeCase{"k y&z=1#!*'()", "k%20y%26z%3D1%23%21%2A%27%28%29"},
                      EncodeCase{"%", "%25"}));

TEST(CruxRequestBody, NamesTheTargetAndTheDeviceClassInAlphabeticalOrder) {
  // The quotes in the query check that the URL is escaped as a JSON string.
  const CruxTarget page{Scope::kUrl, "https://a.test/p?q=\"1\""};
  const CruxTarget origin{Scope::kOrigin, "https://a.test:8443"};
  // kAll is expressed by leaving formFactor out, not by sending a value for it.
  EXPECT_EQ(crux_request_body(page, FormFactor::kAll), R"({"url":"https://a.test/p?q=\"1\""})");
  EXPECT_EQ(crux_request_body(origin, FormFactor::kAll), R"({"origin":"https://a.test:8443"})");
  EXPECT_EQ(crux_request_body(page, FormFactor::kPhone),
            R"({"formFactor":"PHONE","url":"https://a.test/p?q=\"1\""})");
  EXPECT_EQ(crux_request_body(origin, FormFactor::kDesktop),
            R"({"formFactor":"DESKTOP","origin":"https://a.test:8443"})");
  EXPECT_EQ(crux_request_body(origin, FormFactor::kTablet),
            R"({"formFactor":"TABLET","origin":"https://a.test:8443"})");
}

}  // namespace
}  // namespace tarvelin
