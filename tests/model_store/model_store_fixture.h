// The model store's tests: a fresh data folder as the default model directory, no
// TVLN_MODEL_PATH, and the store's log-file lines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/log_lines.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarvelin::model_store {

class ModelStoreFixture : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    log_ = open_file("store.log");
    environment_.set("TVLN_MODEL_PATH", std::nullopt);
    environment_.set("XDG_DATA_HOME", (dir_.path() / "data").string());
  }

  std::filesystem::path default_dir() const {
    return dir_.path() / "data" / "com.olvanet.tarvelin" / "models" / "all-MiniLM-L12-v2";
  }

  // The log file's lines without their time stamps.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> rests;
    for (const std::string& line : split_lines(testing::TempDir::read(log_))) {
      rests.push_back(file_line_rest(line));
    }
    return rests;
  }

  testing::ScopedEnvironment environment_;
  std::string log_;
};

}  // namespace tarvelin::model_store
