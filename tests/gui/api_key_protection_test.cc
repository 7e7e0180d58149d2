// API keys in configuration text: AES-256-GCM under a per-user key file, and what happens when
// that key is missing or unusable.
#include "core/api_key_protection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/base64.h"
#include "core/config_text.h"
#include "core/program_folders.h"
#include "gui_fakes.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class ApiKeyProtectionTest : public ::testing::Test {
 protected:
  tarvelin::testing::TempDir config_home;
  tarvelin::testing::ScopedEnvironment config_home_env{"XDG_CONFIG_HOME",
                                                       config_home.path().c_str()};
  RecordingSink sink;
};

TEST_F(ApiKeyProtectionTest, RoundTripsUnderANewPrivateKeyFile) {
  EXPECT_FALSE(std::filesystem::exists(ApiKeyFilePath()));
  const std::optional<std::string> first = ProtectApiKey("sk-live-123");
  const std::optional<std::string> second = ProtectApiKey("sk-live-123");
  ASSERT_TRUE(first && second);
  EXPECT_THAT(*first, StartsWith("tvln-aes256gcm:v1:"));
  EXPECT_THAT(*first, ::testing::Not(HasSubstr("sk-live")));
  EXPECT_NE(*first, *second);  // a fresh nonce every time
  EXPECT_EQ(UnprotectApiKey(*first), "sk-live-123");
  EXPECT_EQ(UnprotectApiKey(*second), "sk-live-123");

  struct stat info {};
  ASSERT_EQ(stat(ApiKeyFilePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
}

TEST_F(ApiKeyProtectionTest, EmptyAndPlainKeys) {
  EXPECT_EQ(ProtectApiKey(""), "");
  EXPECT_FALSE(std::filesystem::exists(ApiKeyFilePath()));  // nothing to protect, no key file
  EXPECT_EQ(UnprotectApiKey(""), "");
  EXPECT_EQ(UnprotectApiKey("sk-hand-edited"), "sk-hand-edited");
  EXPECT_EQ(UnprotectApiKey("dpapi:v1:"), "dpapi:v1:");  // a prefix alone is a plain key
}

TEST_F(ApiKeyProtectionTest, UnreadableValuesGiveNoKey) {
  const std::string sealed = *ProtectApiKey("sk-live-123");
  std::string tampered = *Base64Decode(sealed.substr(kProtectedKeyPrefix.size()));
  tampered[14] ^= 1;
  for (const std::string& text : {
           std::string("dpapi:v1:AQAAANCMnd8BFdERjHoAwE/Cl+s="),  // another platform's
           std::string(kProtectedKeyPrefix) + "not base64!",
           std::string(kProtectedKeyPrefix) + Base64Encode(tampered),
           std::string(kProtectedKeyPrefix) + "AAAA",  // shorter than nonce and tag
       }) {
    EXPECT_EQ(UnprotectApiKey(text), std::nullopt) << text;
  }
}

TEST_F(ApiKeyProtectionTest, AMissingOrOtherKeyFileReadsNoKeyAndIsNotReplacedByReading) {
  const std::string sealed = *ProtectApiKey("sk-live-123");
  std::filesystem::remove(ApiKeyFilePath());
  EXPECT_EQ(UnprotectApiKey(sealed), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(ApiKeyFilePath()));

  // A new key file (made by the next protection) does not open the old value either.
  ASSERT_TRUE(ProtectApiKey("other"));
  EXPECT_EQ(UnprotectApiKey(sealed), std::nullopt);
}

TEST_F(ApiKeyProtectionTest, AnUnusableKeyFileIsNeitherUsedNorReplaced) {
  ASSERT_TRUE(CreateProgramFolder());
  tarvelin::testing::TempDir scratch;
  std::filesystem::copy_file(scratch.write("short", "12345"), ApiKeyFilePath());
  EXPECT_EQ(ProtectApiKey("sk-live-123"), std::nullopt);
  EXPECT_EQ(tarvelin::testing::TempDir::read(ApiKeyFilePath()), "12345");

  std::filesystem::remove(ApiKeyFilePath());
  std::filesystem::create_directory(ApiKeyFilePath());
  EXPECT_EQ(ProtectApiKey("sk-live-123"), std::nullopt);
}

// A key that cannot be read keeps its stored value: writing the record again does not replace
// it with an empty one, and the user is told.
TEST_F(ApiKeyProtectionTest, AKeyThatCannotBeDecryptedStaysStored) {
  const std::string foreign = "dpapi:v1:AQAAANCMnd8BFdERjHoAwE/Cl+s=";
  AppConfig config;
  ASSERT_TRUE(ReadConfigJson(R"({"openai_api_key": ")" + foreign + R"(", "gemini_api_key": ""})",
                             config, sink));
  EXPECT_EQ(config.openai_api_key, "");
  EXPECT_THAT(sink.text(), HasSubstr("The stored OpenAI API key could not be decrypted"));
  EXPECT_EQ(sink.pieces().front(), Colored("Warning: ", 0x00A5FF));
  EXPECT_THAT(WriteConfigJson(config), HasSubstr("\"openai_api_key\": \"" + foreign + "\""));

  // A new key replaces it.
  config.openai_api_key = "sk-new";
  EXPECT_THAT(WriteConfigJson(config), HasSubstr("\"openai_api_key\": \"tvln-aes256gcm:v1:"));
}

TEST_F(ApiKeyProtectionTest, AKeyThatCannotBeProtectedKeepsTheStoredOne) {
  AppConfig config;
  config.gemini_api_key = "sk-old";
  const std::string stored = WriteConfigJson(config);
  AppConfig read;
  ASSERT_TRUE(ReadConfigJson(stored, read, sink));
  const std::string old_value = FindJsonValue(stored, "gemini_api_key");

  std::filesystem::remove(ApiKeyFilePath());
  std::filesystem::create_directory(ApiKeyFilePath());  // the key file can no longer be read
  read.gemini_api_key = "sk-new";
  sink.clear();
  const std::string text = WriteConfigJson(read, &sink);
  EXPECT_EQ(FindJsonValue(text, "gemini_api_key"), old_value);
  EXPECT_THAT(text, ::testing::Not(HasSubstr("sk-new")));
  EXPECT_THAT(sink.text(), HasSubstr("The Gemini API key could not be encrypted"));
  EXPECT_THAT(sink.text(), HasSubstr("the key stored before stays in its place"));

  // Clearing a key that was readable writes it empty.
  read.gemini_api_key.clear();
  EXPECT_EQ(FindJsonValue(WriteConfigJson(read), "gemini_api_key"), "");
}

TEST(Base64Test, EncodesAndDecodesWithPadding) {
  for (const std::string& bytes : {std::string(), std::string("f"), std::string("fo"),
                                   std::string("foobar"), std::string("\xff\x00\x10", 3)}) {
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
  }
  EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  for (const char* bad : {"Zm8", "Zm=8", "Z===", "Zm9v\n", "Zm9*"}) {
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace tarvelin::gui::testing
