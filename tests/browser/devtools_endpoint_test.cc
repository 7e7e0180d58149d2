/*
 * Feeds the parser the contents of a DevToolsActivePort file, a port on the first line and a path
 * on the second, and compares the whole optional result. Incomplete or malformed text must give
 * nothing rather than a partly filled endpoint.
 */
#include "quarnel/browser/devtools_endpoint.h"

#include <gtest/gtest.h>

namespace tarvelin::browser {
namespace {

struct EndpointCase {
  std::string_view text;
  std::optional<DevToolsEndpoint> expected;
};

class ParseDevToolsActivePort : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(ParseDevToolsActivePort, ReadsThePortAndPathOrNothing) {
  EXPECT_EQ(parse_devtools_active_port(GetParam().text), GetParam().expected);
}

// The port must be a whole number from 1 to 65535, so 0, 65536 and "12a" fail. The path needs an
// id after /devtools/browser/ and may hold no blank; one line break after it is dropped.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseDevToolsActivePort,
    ::testing::Values(EndpointCase{"41653\n/devtools/browser/c96d320e-3fee",
                                   DevToolsEndpoint{41653, "/devtools/browser/c96d320e-3fee"}},
                      EndpointCase{"9222\n/devtools/browser/x\n",
                                   DevToolsEndpoint{9222, "/devtools/browser/x"}},
                      // A file still being written.
                      EndpointCase{"", std::nullopt}, EndpointCase{"41653", std::nullopt},
                      EndpointCase{"41653\n", std::nullopt},
                      EndpointCase{"41653\n/devtools/browser/", std::nullopt},
                      EndpointCase{"0\n/devtools/browser/x", std::nullopt},
                      EndpointCase{"65536\n/devtools/browser/x", std::nullopt},
                      EndpointCase{"12a\n/devtools/browser/x", std::nullopt},
                      EndpointCase{"41653\n/json/version", std::nullopt},
                      EndpointCase{"41653\n/devtools/browser/a b", std::nullopt}));

}  // namespace
}  // namespace tarvelin::browser
