/*
 * Empties both members together, because mixed_ is indexed by link numbers from targets_.
 */
#include "quarnel/analyzers/anchor_text_uses.h"

namespace tarvelin {

void AnchorTextUses::clear() noexcept {
  targets_.clear();
  mixed_ = {};
}

}  // namespace tarvelin
