/*
 * Computes digests through OpenSSL's EVP interface and returns them as hex. One-shot calls and the
 * incremental class share the digest objects, which are fetched on first use and held in
 * function-local statics. The incremental object keeps its context in a heap-allocated State that
 * is initialised on creation and after each result; a moved-from object has none and gets a new
 * one on its next use.
 */
#include "base/digest.h"

#include <openssl/evp.h>

#include <span>
#include <stdexcept>

#include "base/hex.h"

namespace tarvelin::base {
namespace {

struct MdFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdPtr = std::unique_ptr<EVP_MD, MdFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Fetched once: an implicit fetch on every digest costs a provider lookup under a lock.
EVP_MD* fetch_md(const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) throw std::runtime_error(std::string("digest unavailable: ") + name);
  return md;
}

// If the fetch throws, the static stays uninitialised and the next call tries again.
const EVP_MD* sha1_md() {
  static const MdPtr md(fetch_md("SHA1"));
  return md.get();
}

const EVP_MD* sha256_md() {
  static const MdPtr md(fetch_md("SHA256"));
  return md.get();
}

std::string lower_hex(const unsigned char* bytes, unsigned int length) {
  return to_hex_lower(std::span<const std::uint8_t>(bytes, length));
}

std::string digest_hex(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // out has room for the longest digest; length receives the real size, 32 bytes for SHA-256,
  // which gives 64 hex digits.
  if (EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) {
    throw std::runtime_error("digest failed");
  }
  return lower_hex(out, length);
}

}  // namespace

std::string sha1_hex(std::string_view data) { return digest_hex(sha1_md(), data); }

std::string sha256_hex(std::string_view data) { return digest_hex(sha256_md(), data); }

struct Sha256::State {
  MdCtxPtr ctx;

  State() : ctx(EVP_MD_CTX_new()) {
    if (!ctx) throw std::bad_alloc();
    // ctx is already constructed here, so it is freed if restart() throws.
    restart();
  }

  void restart() {
    if (EVP_DigestInit_ex2(ctx.get(), sha256_md(), nullptr) != 1) {
      throw std::runtime_error("SHA-256 init failed");
    }
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view data) {
  // A moved-from object starts over instead of dereferencing nothing.
  if (!state_) state_ = std::make_unique<State>();
  if (EVP_DigestUpdate(state_->ctx.get(), data.data(), data.size()) != 1) {
    throw std::runtime_error("SHA-256 update failed");
  }
}

std::string Sha256::finish_hex() {
  // Without updates since the move, a moved-from object yields the digest of empty input.
  if (!state_) state_ = std::make_unique<State>();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->ctx.get(), out, &length) != 1) {
    throw std::runtime_error("SHA-256 final failed");
  }
  // A finalised context takes no more data until it is initialised again.
  state_->restart();
  return lower_hex(out, length);
}

}  // namespace tarvelin::base
