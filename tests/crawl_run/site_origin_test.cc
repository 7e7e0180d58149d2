/*
 * Checks, through one table of URLs, how a URL is reduced to its origin and which inputs have
 * none.
 */
#include "crawl_logic/site_origin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

struct OriginCase {
  std::string url;
  std::optional<std::string> origin;
};

TEST(SiteOriginTest, SchemeHostAndOnlyANonDefaultPort) {
  // A port is dropped only where it is the scheme's own default: 443 goes from an https URL, while
  // 80 stays there but goes from an http one. User info, path, query and fragment leave no trace.
  const std::vector<OriginCase> cases = {
      {"https://Example.COM:443/a/b?q=1#f", "https://example.com"},
      {"http://example.com:8080/path", "http://example.com:8080"},
      {"http://example.com:80/", "http://example.com"},
      {"HTTPS://user:pw@www.example.com/x", "https://www.example.com"},
      {"https://example.com:80/", "https://example.com:80"},
      {"http://[::1]:8443/", "http://[::1]:8443"},
      {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},
      {"ftp://example.com/file", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"/relative/path", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},
  };
  for (const OriginCase& c : cases) {
    EXPECT_EQ(site_origin(c.url), c.origin) << c.url;
  }
}

}  // namespace
}  // namespace tarvelin
