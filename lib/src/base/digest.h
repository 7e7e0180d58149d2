// SHA-1 and SHA-256 digests as lower-case hex (OpenSSL).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarvelin::base {

std::string sha1_hex(std::string_view data);
std::string sha256_hex(std::string_view data);

// Incremental SHA-256, for data that arrives in pieces (large files, downloads).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view data);
  // Lower-case hex of the digest; the object is reset for new input afterwards.
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarvelin::base
