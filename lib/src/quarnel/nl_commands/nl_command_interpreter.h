// Turns one free-text request ("crawl my shop site with 50 threads", "use claude for
// analysis", "export as csv") into a command intent with its values and suggested arguments.
// It applies nothing; the host decides.
//
// Cue words decide first, always with confidence 0.0 and band "low": a cue is a substring and
// also matches words that mean something else ("spa" in "space"), so a host should not act on
// such a reading. A request without cues is compared by meaning with the anchor prompts when a
// sentence model is installed, and is Unknown without one.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "quarnel/nl_commands/intent_anchors.h"
#include "quarnel/nl_commands/nl_command_result.h"

namespace tarvelin::nl_commands {

// The start address suggested when a crawl request names none (reserved for documentation).
inline constexpr std::string_view kPlaceholderStartUrl = "https://example.com";

// An embedder for one call, or none when no model can be loaded.
using EmbedderSource = std::function<std::optional<TextEmbedder>()>;

// With the installed sentence model, loaded for each call that needs it, and the process's
// anchor cache. Never fails; any thread may call it.
NlCommandResult interpret_nl_command(std::string_view prompt);

// The same with the model and the anchor cache given by the caller.
NlCommandResult interpret_nl_command(std::string_view prompt, const EmbedderSource& embedder,
                                     AnchorEmbeddingCache& anchors);

// Exports and model changes always; a crawl when the lower-cased prompt asks for the full,
// entire or whole site or all pages, or for 50 or more concurrent requests.
bool requires_full_site_confirmation(NlIntent intent, std::string_view lower_prompt,
                                     const ExtractedValues& extracted);

}  // namespace tarvelin::nl_commands
