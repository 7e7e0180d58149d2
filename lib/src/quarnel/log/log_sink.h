// The host's logging callback: the one way log text leaves the library towards its host.
#pragma once

#include <string_view>

namespace tarvelin {

// Takes a NUL-terminated UTF-8 text that is valid only during the call. The same shape as the
// C interface's LoggingCallback.
using LogCallback = void (*)(const char* message);

// Replaces the process-wide callback (nullptr removes it). Once this returns, no call of the
// previous callback is running and none will start.
void store_logging_callback(LogCallback callback) noexcept;

// Hands `text` unchanged to the callback, if one is set. Calls are serialised across the
// process. A text holding a NUL byte reaches the callback up to that byte. A callback that
// logs from inside itself does not deadlock: texts logged by its own thread while it runs are
// dropped.
void log_sink(std::string_view text);

}  // namespace tarvelin
