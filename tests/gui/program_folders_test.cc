#include "core/program_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "core/app_config.h"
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

// The documents folder as the desktop names it: the variable, else the line of user-dirs.dirs
// in the configuration home with $HOME expanded, else ~/Documents.
TEST(ProgramFoldersTest, TheDocumentsFolderComesFromTheDesktopsUserDirs) {
  tarvelin::testing::TempDir home;
  const std::string h = home.path().string();
  tarvelin::testing::ScopedEnvironment home_env("HOME", h.c_str());
  tarvelin::testing::ScopedEnvironment documents_env("XDG_DOCUMENTS_DIR", std::nullopt);
  struct Case {
    const char* name;
    std::optional<std::string> variable;   // XDG_DOCUMENTS_DIR
    std::optional<std::string> user_dirs;  // the file's text; none: no file
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, std::nullopt, h + "/Documents"},
      {"the variable wins", "/srv/docs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/srv/docs"},
      {"$HOME expanded", std::nullopt,
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       h + "/Dokumente"},
      {"an absolute path with an escaped quote", std::nullopt,
       "  XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"\"\n", "/data/My \"Docs\""},
      {"the last line counts", std::nullopt,
       "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", h + "/B"},
      {"the home folder itself", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", h + "/"},
      {"another form is ignored", std::nullopt,
       "XDG_DOCUMENTS_DIR=relative/docs\nXDG_DOCUMENTS_DIR=\"$HOMEX/docs\"\n", h + "/Documents"},
  };
  for (const Case& c : cases) {
    tarvelin::testing::TempDir config;
    tarvelin::testing::ScopedEnvironment xdg("XDG_CONFIG_HOME", config.path().c_str());
    tarvelin::testing::ScopedEnvironment variable("XDG_DOCUMENTS_DIR", c.variable);
    if (c.user_dirs) config.write("user-dirs.dirs", *c.user_dirs);
    EXPECT_EQ(DocumentsFolder(), c.expected) << c.name;
  }
  // Without XDG_CONFIG_HOME the file is read from ~/.config; the output folder is its "tvln".
  tarvelin::testing::ScopedEnvironment xdg("XDG_CONFIG_HOME", std::nullopt);
  std::filesystem::create_directories(home.path() / ".config");
  home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n");
  EXPECT_EQ(GetDefaultOutputDir(), h + "/Belgeler/tvln");
}

}  // namespace
}  // namespace tarvelin::gui::testing
