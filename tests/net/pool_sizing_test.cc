#include "quarnel/http/pool_sizing.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace tarvelin::http {
namespace {

// A handle's wake-up socket pair and the connection of its running transfer.
constexpr std::size_t kBesideKept = 3;

// Whatever is asked, the handles a pool keeps of one kind, with their connections, fit in a
// quarter of the limit; where they fit as asked, nothing is cut.
TEST(PoolSizingTest, WhatThePoolKeepsFitsAQuarterOfTheLimit) {
  for (const std::size_t limit : {64, 128, 256, 1024, 4096, 524288}) {
    for (const std::size_t asked : {0, 1, 2, 8, 32, 40, 128, 256, 1024}) {
      const PoolSizing sizing = size_pool(asked, limit);
      SCOPED_TRACE(::testing::Message() << asked << " handles under a limit of " << limit);
      const auto kept = static_cast<std::size_t>(sizing.connections_per_handle);
      EXPECT_GE(kept, 1u);
      EXPECT_LE(kept, static_cast<std::size_t>(kMaxConnectionsPerHandle));
      EXPECT_LE(sizing.max_idle, asked);
      EXPECT_LE(sizing.max_idle * (kBesideKept + kept), limit / 4);
      if (asked * (kBesideKept + kMaxConnectionsPerHandle) <= limit / 4) {
        EXPECT_EQ(sizing.max_idle, asked);
        EXPECT_EQ(sizing.connections_per_handle, kMaxConnectionsPerHandle);
      }
    }
  }
}

// A desktop session's hard limit leaves a crawl with many request slots as it was; its soft
// limit alone makes each handle keep one connection, and half the handles.
TEST(PoolSizingTest, ACrawlsPoolUnderTheLimitsOfADesktopSession) {
  EXPECT_EQ(size_pool(256, 524288).max_idle, 256u);
  EXPECT_EQ(size_pool(256, 524288).connections_per_handle, 5);
  EXPECT_EQ(size_pool(256, 1024).max_idle, 64u);
  EXPECT_EQ(size_pool(256, 1024).connections_per_handle, 1);
}

}  // namespace
}  // namespace tarvelin::http
