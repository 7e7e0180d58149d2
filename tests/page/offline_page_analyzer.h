// Analyzers of made-up pages for the page tests: the TLS certificate check reads nothing over
// the network.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <utility>

#include "quarnel/page/page_analyzer.h"
#include "support/offline_certificate.h"

namespace tarvelin {

// An analyzer of `url` on the site https://example.com.
inline PageAnalyzer offline_page_analyzer(std::string_view url,
                                          std::shared_ptr<const AnalyzerSettings> settings) {
  auto created =
      PageAnalyzer::create(url, "https://example.com", true, true, "utf-8", std::move(settings));
  EXPECT_TRUE(created.ok());
  PageAnalyzer analyzer = std::move(created).value();
  analyzer.check_certificate = offline_certificate_check;
  return analyzer;
}

}  // namespace tarvelin
