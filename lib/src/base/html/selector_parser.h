// Internal: parsing selector text into the model the matcher runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/html/selector_model.h"

namespace tarvelin::base::html::detail {

// The parsed list, or nullopt with the reason ("expected an attribute name at offset 1") in
// `reason`. The grammar: type, "*", ".class", "#id", "[a]", "[a=v]", "[a^=v]", "[a*=v]" with
// the value quoted either way or as an identifier, descendant and child combinators, lists,
// and ":not()" of compound selectors. CSS escapes work in names, identifiers and strings.
std::optional<SelectorList> parse_selector_list(std::string_view text, std::string& reason);

}  // namespace tarvelin::base::html::detail
