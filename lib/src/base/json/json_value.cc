/*
 * Holds one generic JSON value on the heap and copies it deeply, so changing one holder leaves its
 * copies alone; a holder with no allocation reads as null.
 */
#include "base/json/json_value.h"

#include <nlohmann/json.hpp>

namespace tarvelin {

JsonValue::JsonValue() noexcept = default;

JsonValue::JsonValue(const nlohmann::json& value)
    : value_(std::make_unique<nlohmann::json>(value)) {}

JsonValue::JsonValue(nlohmann::json&& value)
    : value_(std::make_unique<nlohmann::json>(std::move(value))) {}

JsonValue::JsonValue(const JsonValue& other)
    : value_(other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr) {}

JsonValue::JsonValue(JsonValue&& other) noexcept = default;

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) {
    value_ = other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr;
  }
  return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept = default;

// Defaulted here and not in the header, where the JSON type is only forward-declared: unique_ptr
// needs the complete type to delete it.
JsonValue::~JsonValue() = default;

const nlohmann::json& JsonValue::get() const noexcept {
  static const nlohmann::json null_value;
  return value_ ? *value_ : null_value;
}

// Compares what get() gives, so an empty holder equals one that holds an explicit null.
bool operator==(const JsonValue& a, const JsonValue& b) { return a.get() == b.get(); }

}  // namespace tarvelin
