// API keys never appear in plain in configuration text: they are encrypted with AES-256-GCM
// under a random key of the user's own, kept in a file readable by the user alone in the
// program folder, and stored as a prefix of ours followed by base64 of nonce, ciphertext and
// tag.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::gui {

inline constexpr std::string_view kProtectedKeyPrefix = "tvln-aes256gcm:v1:";
// Keys protected by another platform's data protection, which cannot be read here.
inline constexpr std::string_view kForeignKeyPrefix = "dpapi:v1:";

// The text to store for a plain key: empty for an empty key, else the protected form. The key
// file is created on first use. None when the key cannot be protected (no program folder, a key
// file that cannot be read or created): the caller must never store the key in plain instead.
std::optional<std::string> ProtectApiKey(std::string_view plain);

// The plain key for a stored text. Text with one of the two prefixes (and more after it) is a
// protected key: none when it cannot be decrypted (a foreign or damaged value, a missing or
// different key file). Any other text is a plain key, returned as it is.
std::optional<std::string> UnprotectApiKey(std::string_view text);

// True for text that UnprotectApiKey treats as a protected key.
bool IsProtectedKeyText(std::string_view text);

}  // namespace tarvelin::gui
