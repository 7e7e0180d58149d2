// Sets environment variables for the life of the object and puts the old values back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/env.h"

namespace tarvelin::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  // One variable set (or, for none, removed) for the life of the object.
  ScopedEnvironment(const std::string& name, const std::optional<std::string>& value) {
    set(name, value);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // Sets `name` to `value`, or removes it for none.
  void set(const std::string& name, const std::optional<std::string>& value) {
    saved_.emplace_back(name, base::env_get(name));
    value ? base::env_set(name, *value) : base::env_remove(name);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      it->second ? base::env_set(it->first, *it->second) : base::env_remove(it->first);
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tarvelin::testing
