// Debian's Jinja2 (python3-jinja2) as the reference for the template engine: the same
// templates and contexts rendered by both must give the same text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvelin::testing {

struct OracleCase {
  std::string name;  // the template name; ".html" names escape
  std::string source;
  nlohmann::json context;
};

struct OracleAnswer {
  bool ok = false;
  std::string text;   // the rendered text when ok
  std::string error;  // Jinja's exception otherwise
};

// Jinja's answer for every case, in order. Fails the running test (and returns nothing) when
// /usr/bin/python3 with Jinja2 is not available or the oracle script does not answer.
std::vector<OracleAnswer> render_with_jinja(const std::vector<OracleCase>& cases);

}  // namespace tarvelin::testing
