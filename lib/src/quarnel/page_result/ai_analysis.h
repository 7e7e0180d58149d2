// The answer of one AI provider for one page.
#pragma once

#include <string>
#include <vector>

namespace tarvelin {

struct AiAnalysis {
  std::vector<std::string> recommendations;  // may be empty; entries may be empty texts
  std::string raw_response;                  // the model's text as it came in the reply

  friend bool operator==(const AiAnalysis&, const AiAnalysis&) = default;
};

}  // namespace tarvelin
