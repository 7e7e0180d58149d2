// Helpers for the configuration suite: an environment without any process setting, and
// owning reads of the texts the C interface returns.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvelin_lib.h"

namespace tarvelin::testing {

inline const std::vector<std::string>& setting_variables() {
  static const std::vector<std::string> names = {
      "DB_PATH",
      "LOG_FILE",
      "HTML_TEMPLATES_DIR",
      "ENABLE_SEMANTIC_ANALYSIS",
      "CONCURRENT_REQUESTS",
      "RATE_LIMIT",
      "MAX_PAGES",
      "DEVICE_TYPE",
      "USER_AGENT",
      "LOCALE",
      "OPENAI_PROMPT",
      "ANTHROPIC_PROMPT",
      "DEEPSEEK_PROMPT",
      "GEMINI_PROMPT",
      "AUDIT_PROFILE",
      "ENABLED_CATEGORIES",
      "DISABLED_CATEGORIES",
  };
  return names;
}

// The variable's value as the process sees it, or nullopt when unset.
inline std::optional<std::string> env_value(const std::string& name) {
  const char* value = ::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

inline void set_env(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

// A text returned by the library, released at once; nullopt for NULL.
inline std::optional<std::string> take_text(char* text) {
  if (text == nullptr) return std::nullopt;
  std::string copy(text);
  free_string(text);
  return copy;
}

// Every test starts and ends with no process setting in the environment.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_environment(); }
  void TearDown() override { clear_environment(); }

  static void clear_environment() {
    for (const std::string& name : setting_variables()) ::unsetenv(name.c_str());
  }
};

}  // namespace tarvelin::testing
