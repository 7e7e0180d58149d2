// Any JSON value (null, boolean, number, text, array or object) held by a record, behind a
// pointer so that record headers need not include the JSON library. Code that builds or reads
// the value includes <nlohmann/json.hpp> itself.
#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace tarvelin {

class JsonValue {
 public:
  JsonValue() noexcept;  // null
  explicit JsonValue(const nlohmann::json& value);
  explicit JsonValue(nlohmann::json&& value);
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue();

  // The value; null for a default-made or moved-from holder.
  const nlohmann::json& get() const noexcept;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  std::unique_ptr<nlohmann::json> value_;
};

}  // namespace tarvelin
