// The issue record: one finding with its message, catalogue key, help link and severity.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarnel/i18n/translate.h"
#include "quarnel/issues/severity.h"

namespace tarvelin {

struct WarningOutput {
  std::string message;
  std::optional<std::string> key;   // absent only in records made without a catalogue key
  std::optional<std::string> link;  // absent when the key has no help page
  Severity severity = kDefaultSeverity;

  friend bool operator==(const WarningOutput&, const WarningOutput&) = default;
};

// The issue of `key` with its placeholders filled from `fields`, its help link and its
// severity.
WarningOutput make_warning(std::string_view key, std::span<const MessageParam> fields);
WarningOutput make_warning(std::string_view key, std::initializer_list<MessageParam> fields);

// The issue of a key whose text has no placeholders.
WarningOutput make_simple_warning(std::string_view key);

}  // namespace tarvelin
