// The process-wide message catalogue: built with "en" on first use and never changed after.
#pragma once

#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "quarnel/i18n/i18n.h"

namespace tarvelin {

// A slot for one catalogue under a reader-writer lock. The process has one (GLOBAL_I18N);
// tests make their own with a builder of their choice.
class I18nSlot {
 public:
  using Builder = std::function<std::optional<I18n>(std::string_view locale, std::string& error)>;

  explicit I18nSlot(Builder builder) : builder_(std::move(builder)) {}

  // A copy of the catalogue, building it with "en" when the slot is empty. None only when
  // building fails; then an error record "Failed to initialize I18n system: {}" is written and
  // the next call tries again.
  std::optional<I18n> current();

  // A copy of the catalogue as the slot holds it now, or none while it is empty. Never builds.
  std::optional<I18n> snapshot() const;

  // Builds a catalogue with `locale` and stores it in place of the one held. No lock is held
  // while building, so two threads that both find the slot empty both build; the later store
  // wins and the two are equal.
  bool install(std::string_view locale, std::string& error);

 private:
  Builder builder_;
  mutable std::shared_mutex mutex_;
  std::optional<I18n> catalogue_;
};

// GLOBAL_I18N, built from the library's built-in data.
std::optional<I18n> current_i18n();
std::optional<I18n> i18n_snapshot();
bool install_i18n(std::string_view locale, std::string& error);

}  // namespace tarvelin
