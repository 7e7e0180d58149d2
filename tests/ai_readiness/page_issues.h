// What the AI-readiness page tests compare: the keys of a list of issues, in order.
#pragma once

#include <string>
#include <vector>

#include "base/html/document.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin::ai_readiness {

inline std::vector<std::string> keys_of(const std::vector<WarningOutput>& issues) {
  std::vector<std::string> keys;
  for (const auto& issue : issues) keys.push_back(issue.key.value_or("<none>"));
  return keys;
}

inline base::html::Document parse(const std::string& html) {
  return base::html::Document::parse(html);
}

}  // namespace tarvelin::ai_readiness
