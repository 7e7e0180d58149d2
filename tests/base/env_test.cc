/*
 * Exercises setting, reading and removing environment variables through the wrapper functions. The
 * fixture tests share one variable and run on a single thread; the last test has eight threads
 * change the process-wide environment at once.
 */
#include "base/env.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tarvelin::base {
namespace {

constexpr const char* kName = "TARVELIN_ENV_TEST_VALUE";

class EnvTest : public ::testing::Test {
 protected:
  // Runs even after a failed assertion, so no value leaks into the next test.
  void TearDown() override { env_remove(kName); }
};

TEST_F(EnvTest, ValuesRoundTrip) {
  // The empty string must read back as a set variable, distinct from the nullopt expected after
  // removal.
  const std::vector<std::string> values = {"plain", "", "a=b=c", "sp ace\ttab\nline",
                                           "caf\xC3\xA9 \xF0\x9F\x98\x80"};
  for (const std::string& value : values) {
    ASSERT_TRUE(env_set(kName, value));
    EXPECT_EQ(env_get(kName), value);
  }
  EXPECT_TRUE(env_remove(kName));
  EXPECT_EQ(env_get(kName), std::nullopt);
  EXPECT_TRUE(env_remove(kName)) << "removing a missing variable is not an error";
}

TEST_F(EnvTest, RefusesInvalidNamesAndValues) {
  ASSERT_TRUE(env_set(kName, "kept"));
  // Both names would reach the real variable if cut at the NUL or at the equals sign, and a read
  // would then return "kept" instead of nullopt. The explicit length keeps the NUL in the string.
  const std::string with_nul_name = std::string(kName) + std::string("\0X", 2);
  const std::string with_eq_name = std::string(kName) + "=kept";
  for (const std::string& name : {std::string(), with_nul_name, with_eq_name}) {
    EXPECT_FALSE(env_set(name, "x")) << name;
    EXPECT_FALSE(env_remove(name)) << name;
    EXPECT_EQ(env_get(name), std::nullopt) << name;
  }
  EXPECT_FALSE(env_set(kName, std::string("a\0b", 3)));
  EXPECT_EQ(env_get(kName), "kept") << "a refused write leaves the variable as it was";
}

// Under AddressSanitizer an unlocked getenv racing setenv reads freed environment storage.
TEST(EnvConcurrency, ThreadsSetGetAndRemoveAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  const std::string shared = "TARVELIN_ENV_TEST_SHARED";
  // Each thread writes just its own slot and the slots are read after the joins, so no lock is
  // needed.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string own = "TARVELIN_ENV_TEST_OWN_" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on "v" + std::to_string(t).
        std::string value = "v";
        // Thread 3 in round 9 writes "v3_2".
        value.append(std::to_string(t)).append("_").append(std::to_string(round % 7));
        env_set(own, value);
        env_set(shared, value);
        if (env_get(own) != value) failures[t] = "own variable lost its value";
        // Another thread may have removed or replaced the shared variable, so absence is fine and
        // just the leading "v" can be checked.
        const auto seen = env_get(shared);
        if (seen && seen->rfind("v", 0) != 0) failures[t] = "shared variable corrupted: " + *seen;
        if (round % 5 == 0) env_remove(shared);
        env_remove(own);
        if (env_get(own)) failures[t] = "own variable survived removal";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  env_remove(shared);
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace tarvelin::base
