/*
 * Compares SHA-1 and SHA-256 results with fixed digests, then exercises the incremental SHA-256
 * object. The incremental tests rely on the one-shot function as their reference, which the table
 * covers first. They check uneven pieces, reuse after finishing, and moves.
 */
#include "base/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tarvelin::base {
namespace {

// These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length, so
// the padding spills into a second block.
const std::string k448Bits = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string kMillionA(1'000'000, 'a');

struct DigestCase {
  // Becomes part of the test's name, where GoogleTest accepts just letters, digits and
  // underscores.
  const char* name;
  // A pointer, so that a case carries no copy of the million-byte input.
  const std::string* input;
  const char* sha1;
  const char* sha256;
};

const std::string kEmpty;
const std::string kAbc = "abc";

class DigestVectors : public ::testing::TestWithParam<DigestCase> {};

TEST_P(DigestVectors, MatchKnownDigests) {
  const DigestCase& c = GetParam();
  EXPECT_EQ(sha1_hex(*c.input), c.sha1);
  EXPECT_EQ(sha256_hex(*c.input), c.sha256);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, DigestVectors,
    ::testing::Values(
        DigestCase{"empty", &kEmpty, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
                   "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"abc", &kAbc, "a9993e364706816aba3e25717850c26c9cd0d89d",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"bits448", &k448Bits, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"million_a", &kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sha256Incremental, UnevenPiecesGiveTheOneShotDigest) {
  Sha256 hash;
  std::size_t offset = 0;
  for (std::size_t step = 0; offset < kMillionA.size(); ++step) {
    // Piece sizes run 0, 919, 838, 757 and so on, so they cross block boundaries at shifting
    // offsets and include empty updates. The minimum trims the last piece to what is left.
    const std::size_t piece =
        std::min<std::size_t>((step * 7919) % 1000, kMillionA.size() - offset);
    hash.update(std::string_view(kMillionA).substr(offset, piece));
    offset += piece;
  }
  EXPECT_EQ(hash.finish_hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Incremental, FinishResetsForNewInput) {
  Sha256 hash;
  EXPECT_EQ(hash.finish_hex(), sha256_hex(""));
  hash.update("ab");
  hash.update("c");
  EXPECT_EQ(hash.finish_hex(), sha256_hex("abc"));
  hash.update(k448Bits);
  EXPECT_EQ(hash.finish_hex(), sha256_hex(k448Bits));
}

TEST(Sha256Incremental, MoveCarriesStateAndLeavesAUsableObject) {
  Sha256 first;
  first.update("ab");
  Sha256 second(std::move(first));
  second.update("c");
  EXPECT_EQ(second.finish_hex(), sha256_hex("abc"));

  // Had the move left "ab" behind, this would hash "ababc".
  first.update("abc");
  EXPECT_EQ(first.finish_hex(), sha256_hex("abc"));

  Sha256 third;
  third.update("zzz");
  // The assignment must drop the pending "zzz". The source was already finished, so it hands over
  // an empty state.
  third = std::move(second);
  third.update("abc");
  EXPECT_EQ(third.finish_hex(), sha256_hex("abc"));
}

}  // namespace
}  // namespace tarvelin::base
