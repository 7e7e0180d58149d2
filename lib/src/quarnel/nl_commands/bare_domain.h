// A domain name written without a scheme in free text ("shop.test", "Example.com/blog"), found
// the way the pattern
//   \b(?:[a-zA-Z0-9-]+\.)+[a-zA-Z]{2,}\b
// finds it, or, with a path, the way
//   \b(?:[a-zA-Z0-9-]+\.)+[a-zA-Z]{2,}(?:/[\w\-\./%#\?=&~]*)?\b
// does (leftmost match, labels taken greedily and given back from the right, \w and \b
// Unicode's), but in time linear in the text: a backtracking engine takes quadratic time on a
// long run of dotted labels that never ends in a top-level name ("a.a.a. ... a.1").
#pragma once

#include <optional>
#include <string_view>

namespace tarvelin::nl_commands {

// The first match in `text`, as a view into it; none in text that is not valid UTF-8, as for
// the regex engine.
std::optional<std::string_view> find_bare_domain(std::string_view text, bool with_path);

}  // namespace tarvelin::nl_commands
