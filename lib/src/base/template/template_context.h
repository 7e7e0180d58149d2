// The values a template is rendered with: named JSON values and named lazily made lists.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/template/value.h"

namespace tarvelin::base::tmpl {

class TemplateContext {
 public:
  // Sets `key`, replacing any value or list of that name.
  void set(const std::string& key, Json value) {
    sequences_.erase(key);
    values_[key] = std::move(value);
  }
  void set_sequence(const std::string& key, std::shared_ptr<const Sequence> items) {
    values_.erase(key);
    sequences_[key] = std::move(items);
  }

  // The value of `key`: undefined when there is none. `name` must outlive the result.
  Value lookup(std::string_view name) const {
    if (auto it = values_.find(name); it != values_.end()) return Value::borrowed(it->second);
    if (auto it = sequences_.find(name); it != sequences_.end()) return Value::sequence(it->second);
    return Value::undefined(name);
  }

  // Every entry as one JSON object, lists made in full: for inspection and tests.
  Json to_json() const {
    Json object = Json::object();
    for (const auto& [key, value] : values_) object[key] = value;
    for (const auto& [key, items] : sequences_)
      object[key] = Value::sequence(items).sequence_json();
    return object;
  }

 private:
  std::map<std::string, Json, std::less<>> values_;
  std::map<std::string, std::shared_ptr<const Sequence>, std::less<>> sequences_;
};

}  // namespace tarvelin::base::tmpl
