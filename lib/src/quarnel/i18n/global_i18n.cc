/*
 * Holds the process's one catalogue behind a reader-writer lock and hands out copies. current()
 * looks under the shared lock, has install() build when the slot is empty, then copies through
 * snapshot(). The free functions forward to that single slot.
 */
#include "quarnel/i18n/global_i18n.h"

#include <mutex>
#include <utility>

#include "quarnel/log/log_facade.h"

namespace tarvelin {
namespace {

constexpr std::string_view kTarget = "tarvelin_lib::quarnel::i18n";
constexpr std::string_view kProcessLocale = "en";

// Never destroyed: threads may still translate while the process exits.
I18nSlot& global_i18n() {
  static I18nSlot& slot = *new I18nSlot(&I18n::create);
  return slot;
}

}  // namespace

std::optional<I18n> I18nSlot::current() {
  bool present;
  {
    std::shared_lock lock(mutex_);
    present = catalogue_.has_value();
  }
  // The shared lock must be gone by here: install() takes the same mutex exclusively and would
  // otherwise wait on its own thread.
  if (!present) {
    std::string error;
    if (!install(kProcessLocale, error)) {
      if (log_enabled(LogLevel::kError)) {
        log_record(LogLevel::kError, kTarget, "Failed to initialize I18n system: " + error);
      }
      return std::nullopt;
    }
  }
  return snapshot();
}

std::optional<I18n> I18nSlot::snapshot() const {
  std::shared_lock lock(mutex_);
  return catalogue_;
}

bool I18nSlot::install(std::string_view locale, std::string& error) {
  std::optional<I18n> built = builder_(locale, error);
  if (!built) return false;
  // Declared outside the locked block, so the replaced catalogue is destroyed only after the lock
  // is released.
  std::optional<I18n> dropped;
  {
    std::unique_lock lock(mutex_);
    dropped = std::exchange(catalogue_, std::move(built));
  }
  return true;
}

std::optional<I18n> current_i18n() { return global_i18n().current(); }

std::optional<I18n> i18n_snapshot() { return global_i18n().snapshot(); }

bool install_i18n(std::string_view locale, std::string& error) {
  return global_i18n().install(locale, error);
}

}  // namespace tarvelin
