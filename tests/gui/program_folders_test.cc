#include "core/program_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarvelin::gui::testing {
namespace {

// Every test of this program builds configurations, which create the default output folder,
// and may write the program's own files: keep both inside temporary folders rather than the
// documents and configuration folders of whoever runs the tests.
class ProgramFoldersEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    documents_ = std::make_unique<tarvelin::testing::TempDir>();
    config_ = std::make_unique<tarvelin::testing::TempDir>();
    setenv("XDG_DOCUMENTS_DIR", documents_->path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_->path().c_str(), 1);
  }
  void TearDown() override {
    documents_.reset();
    config_.reset();
  }

 private:
  std::unique_ptr<tarvelin::testing::TempDir> documents_;
  std::unique_ptr<tarvelin::testing::TempDir> config_;
};
::testing::Environment* const kProgramFolders =
    ::testing::AddGlobalTestEnvironment(new ProgramFoldersEnvironment);

TEST(ProgramFoldersTest, FollowTheXdgConfigurationFolder) {
  tarvelin::testing::TempDir config;
  const std::string with_slash = config.path().string() + "/";
  tarvelin::testing::ScopedEnvironment xdg("XDG_CONFIG_HOME", with_slash.c_str());
  const std::string folder = config.path().string() + "/Tarvelin";
  EXPECT_EQ(ProgramFolder(), folder);
  EXPECT_EQ(ConfigFilePath(), folder + "/config.json");
  EXPECT_EQ(GetSessionsFolder(), folder + "/sessions");
  // The folder holds the key file: nobody but the user may look into it.
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ProgramFoldersTest, RelativeOrMissingXdgFolderMeansTheHomeConfigFolder) {
  tarvelin::testing::TempDir home;
  tarvelin::testing::ScopedEnvironment home_env("HOME", home.path().c_str());
  for (const std::optional<std::string>& xdg_value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/config")}) {
    tarvelin::testing::ScopedEnvironment xdg("XDG_CONFIG_HOME", xdg_value);
    EXPECT_EQ(ProgramFolder(), home.path().string() + "/.config/Tarvelin");
  }
  tarvelin::testing::ScopedEnvironment xdg("XDG_CONFIG_HOME", std::nullopt);
  // Missing parents are made.
  EXPECT_TRUE(CreateProgramFolder());
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".config" / "Tarvelin"));
}

}  // namespace
}  // namespace tarvelin::gui::testing
