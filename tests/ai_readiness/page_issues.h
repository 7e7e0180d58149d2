// What the AI-readiness page tests compare: the keys of a list of issues, in order.
#pragma once

#include <string>

#include "base/html/document.h"
#include "quarnel/issues/warning_output.h"
#include "support/warning_lists.h"

namespace tarvelin::ai_readiness {

using testing::keys_of;

inline base::html::Document parse(const std::string& html) {
  return base::html::Document::parse(html);
}

}  // namespace tarvelin::ai_readiness
