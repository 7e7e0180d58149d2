// The anchor prompts that stand for each command intent, and their embeddings, computed once
// per process and shared by every call that falls back on meaning rather than cue words.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quarnel/nl_commands/nl_intent.h"

namespace tarvelin::nl_commands {

struct IntentAnchor {
  std::string_view text;
  NlIntent intent;
};

// The 21 anchors, in their fixed order: on equal similarity the earlier one wins.
std::span<const IntentAnchor> intent_anchors() noexcept;

// A text's sentence embedding, or none when it cannot be made.
using TextEmbedder = std::function<std::optional<std::vector<float>>(std::string_view)>;

struct AnchorEmbedding {
  std::vector<float> vector;
  std::string_view text;
  NlIntent intent;
};

// The anchor embeddings: empty until one call embeds all 21, then fixed for its lifetime.
class AnchorEmbeddingCache {
 public:
  // A copy of the anchor embeddings, made with `embed` (under the lock, so concurrent first
  // calls embed them once) when there are none yet. None when an anchor fails to embed; the
  // cache then stays empty and a later call tries again.
  std::optional<std::vector<AnchorEmbedding>> get_or_embed(const TextEmbedder& embed);

  // The one cache of the process.
  static AnchorEmbeddingCache& process_wide();

 private:
  std::mutex mutex_;
  std::optional<std::vector<AnchorEmbedding>> anchors_;
};

}  // namespace tarvelin::nl_commands
