// Where the API-key test asks each AI provider for its model list. The addresses are build
// settings (gui/CMakeLists.txt); tests hand their own to the key test instead.
#pragma once

#include <string>

namespace tarvelin::gui {

// Each address is a scheme and host, with a port when needed, and no trailing slash.
struct ProviderBaseUrls {
  std::string anthropic;
  std::string deepseek;
  std::string openai;
  std::string gemini;
};

// The addresses the program was built with.
const ProviderBaseUrls& BuiltInProviderBaseUrls();

}  // namespace tarvelin::gui
