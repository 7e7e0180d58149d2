#include "core/id_source.h"

#include <openssl/rand.h>

#include <array>
#include <random>

namespace tarvelin::gui {

std::string RandomIdSource::NewSessionId() {
  std::array<unsigned char, 16> bytes{};
  // OpenSSL's generator only fails when it cannot be seeded; the system's source then stands in.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::random_device device;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  for (unsigned char byte : bytes) {
    id += kDigits[byte >> 4];
    id += kDigits[byte & 0x0F];
  }
  return id;
}

bool IsValidSessionId(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace tarvelin::gui
