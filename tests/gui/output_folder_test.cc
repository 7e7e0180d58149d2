// The crawl's output folder on a fresh account: found as the desktop finds the documents
// folder, created with its parents before the database path is set, and refused with its
// reason when it cannot be made.
#include "core/output_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "processor_fixture.h"
#include "recording_library.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Whether the database's folder existed when the library was given the database path.
bool g_folder_existed = false;
bool SetDbPathNotingTheFolder(const char* path) {
  g_folder_existed = fs::is_directory(fs::path(path).parent_path());
  return recording::SetDbPath(path);
}

class OutputFolderTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    g_recorder = &recorder_;
    InstallRecordingLibrary(library);
    library.add("set_db_path", SetDbPathNotingTheFolder);
    g_folder_existed = false;
  }
  void TearDown() override {
    ProcessorTest::TearDown();
    g_recorder = nullptr;
  }

  std::vector<std::string> Calls() { return recorder_.recorded(); }

  tarvelin::testing::TempDir home;
  tarvelin::testing::ScopedEnvironment home_env{"HOME", home.path().c_str()};
  tarvelin::testing::ScopedEnvironment no_documents{"XDG_DOCUMENTS_DIR", std::nullopt};
  Recorder recorder_;
};

// A home without Documents and without user-dirs.dirs: the first crawl goes to
// ~/Documents/tvln/crawl.db, created before the library hears of it.
TEST_F(OutputFolderTest, AFreshAccountCrawlsIntoTheDocumentsFolder) {
  const fs::path documents = home.path() / "Documents";
  EXPECT_EQ(config().output_dir, (documents / "tvln").string());
  EXPECT_FALSE(fs::exists(documents));
  const std::string text = [&] {
    std::string all;
    for (const Piece& piece : RunToTheEnd("crawl https://shop.test/")) all += piece.text;
    return all;
  }();
  EXPECT_THAT(Calls(), Contains("set_db_path(" + (documents / "tvln" / "crawl.db").string() + ")"));
  EXPECT_TRUE(g_folder_existed);
  EXPECT_THAT(text, HasSubstr("Crawl Complete!"));
}

// The desktop's user-dirs.dirs names the documents folder.
TEST_F(OutputFolderTest, TheDesktopsDocumentsFolderIsUsed) {
  config_home.write("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  RunToTheEnd("crawl https://shop.test/");
  EXPECT_THAT(Calls(), Contains("set_db_path(" +
                                (home.path() / "Dokumente" / "tvln" / "crawl.db").string() + ")"));
  EXPECT_TRUE(g_folder_existed);
}

// A folder that cannot be made: one error line with the folder and the reason, no success line
// before it, and nothing asked of the library.
TEST_F(OutputFolderTest, AFolderThatCannotBeMadeIsRefusedWithItsReason) {
  const fs::path file = home.write("reports", "a file, not a folder");
  RunText(("set output-dir " + (file / "audit").string()).c_str());
  EXPECT_EQ(RunToTheEnd("crawl https://shop.test/"),
            (std::vector<Piece>{Plain("Starting crawl for: "), Plain("https://shop.test/"),
                                Plain("\n"), Colored("Error: ", kRed),
                                Plain("The output folder " + (file / "audit").string() +
                                      " cannot be created or written: Not a directory\n\n")}));
  EXPECT_THAT(Calls(), Not(Contains(::testing::StartsWith("set_db_path"))));
  EXPECT_EQ(PrepareOutputFolder((file / "audit").string()), "Not a directory");
}

}  // namespace
}  // namespace tarvelin::gui::testing
