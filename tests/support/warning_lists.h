// The keys and the messages of a list of issues, in list order, for tests that compare them.
#pragma once

#include <string>
#include <vector>

#include "quarnel/issues/warning_output.h"

namespace tarvelin::testing {

// A missing key reads as the empty text.
inline std::vector<std::string> keys_of(const std::vector<WarningOutput>& issues) {
  std::vector<std::string> keys;
  for (const WarningOutput& issue : issues) keys.push_back(issue.key.value_or(""));
  return keys;
}

inline std::vector<std::string> messages_of(const std::vector<WarningOutput>& issues) {
  std::vector<std::string> messages;
  for (const WarningOutput& issue : issues) messages.push_back(issue.message);
  return messages;
}

}  // namespace tarvelin::testing
