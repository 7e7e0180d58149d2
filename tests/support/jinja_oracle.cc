/*
 * Renders template cases through a Python script and collects its answers. The cases go as one
 * JSON array into a temporary file, whose path is the script's argument, and what the script
 * prints is parsed back as JSON. Both failure branches mark the running test as failed and return
 * an empty vector, so a caller checks the size before indexing.
 */
#include "support/jinja_oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "support/temp_dir.h"

namespace tarvelin::testing {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

struct PipeCloser {
  void operator()(FILE* file) const { pclose(file); }
};

}  // namespace

std::vector<OracleAnswer> render_with_jinja(const std::vector<OracleCase>& cases) {
  nlohmann::json input = nlohmann::json::array();
  for (const OracleCase& c : cases) {
    input.push_back({{"name", c.name}, {"source", c.source}, {"context", c.context}});
  }
  TempDir dir;
  const auto file = dir.write("cases.json", input.dump());
  const std::string command = std::string(kPython) + " '" + TARVELIN_SOURCE_DIR +
                              "/tests/support/jinja_oracle.py' '" + file.string() + "'";
  std::string output;
  {
    // Leaving this block makes pclose wait for the script; `dir`, declared earlier, keeps the
    // input file in place until after that.
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    if (!pipe) {
      ADD_FAILURE() << "cannot start " << command;
      return {};
    }
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) output.append(chunk, got);
  }
  // With exceptions off, malformed output parses to a discarded value, which is no array and so
  // takes the failure branch.
  const nlohmann::json answers = nlohmann::json::parse(output, nullptr, false);
  if (!answers.is_array() || answers.size() != cases.size()) {
    ADD_FAILURE() << "the Jinja2 oracle did not answer (is python3-jinja2 installed? run "
                     "scripts/install-deps): "
                  << output.substr(0, 500);
    return {};
  }
  std::vector<OracleAnswer> result;
  for (const nlohmann::json& answer : answers) {
    OracleAnswer entry;
    entry.ok = answer.value("ok", false);
    entry.text = answer.value("text", "");
    entry.error = answer.value("error", "");
    result.push_back(std::move(entry));
  }
  return result;
}

}  // namespace tarvelin::testing
