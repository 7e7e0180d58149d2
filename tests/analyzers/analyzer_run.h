// Running one page check on a fixture page, and reading its issues back.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/analyzers/run_on_document.h"
#include "quarnel/issues/warning_output.h"
#include "support/warning_lists.h"

namespace tarvelin::testing {

// "<html><head>" head "</head><body>" body "</body></html>".
inline std::string page_html(std::string_view head, std::string_view body) {
  return "<html><head>" + std::string(head) + "</head><body>" + std::string(body) +
         "</body></html>";
}

// The check's issues on the page, found as the page analysis finds them; each must carry a
// catalogue text, not its own key.
inline std::vector<WarningOutput> run_check(Analyzer& analyzer, std::string_view html,
                                            std::string_view page_url = "https://example.com/") {
  const base::html::Document document = base::html::Document::parse(html);
  const std::optional<base::Url> url = base::Url::parse(page_url);
  EXPECT_TRUE(url);
  AnalyzerResult result = run_on_document(analyzer, document, *url);
  EXPECT_TRUE(std::holds_alternative<std::vector<WarningOutput>>(result));
  auto issues = std::get<std::vector<WarningOutput>>(std::move(result));
  for (const WarningOutput& issue : issues) {
    EXPECT_NE(issue.message, issue.key.value_or("")) << "no catalogue text";
  }
  return issues;
}

// `times` copies of `piece`.
inline std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace tarvelin::testing
