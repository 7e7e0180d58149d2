// The model store's search, digest and sweep of stale partial downloads.
#include "quarnel/model_store/model_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "model_store/model_store_fixture.h"
#include "support/temp_dir.h"

namespace tarvelin::model_store {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Comes straight after the time stamp that log_lines() cuts off, so appending a message gives the
// whole expected line; a changed level or target fails the comparison as surely as a changed
// message.
constexpr char kTarget[] = "[WARN] tarvelin_lib::quarnel::semantic::model_store: ";

class ModelStoreTest : public ModelStoreFixture {
 protected:
  // The three folders beside the test program.
  static std::vector<fs::path> program_dirs() {
    // Resolving the running binary's own link keeps the expectation independent of the working
    // directory the tests are started from.
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    // The order counts, because the tests splice this list into vectors and compare them whole.
    // Paths compare element by element, so the store must return the last folder with its ".."
    // left in place.
    return {program / "models" / "all-MiniLM-L12-v2",
            program / "lib" / "models" / "all-MiniLM-L12-v2",
            program / ".." / "Resources" / "models" / "all-MiniLM-L12-v2"};
  }
};

TEST_F(ModelStoreTest, FoldersAreSearchedInTheirOrder) {
  const fs::path explicit_dir = dir_.path() / "explicit";
  const fs::path variable_dir = dir_.path() / "variable";
  environment_.set("TVLN_MODEL_PATH", variable_dir.string());
  std::vector<fs::path> expected = {explicit_dir, variable_dir};
  for (const fs::path& dir : program_dirs()) expected.push_back(dir);
  expected.push_back(default_dir());
  EXPECT_EQ(model_search_dirs(explicit_dir), expected);

  // Without an explicit folder or the variable, and with no data folder at all.
  environment_.set("TVLN_MODEL_PATH", "");
  // Both variables have to go: HOME is the fallback when XDG_DATA_HOME is absent, so clearing one
  // alone would still yield a default folder at the end of the list.
  environment_.set("XDG_DATA_HOME", std::nullopt);
  environment_.set("HOME", std::nullopt);
  EXPECT_EQ(model_search_dirs(std::nullopt), program_dirs());
  EXPECT_EQ(default_model_dir(), std::nullopt);
}

TEST_F(ModelStoreTest, DefaultFolderFollowsTheDataHome) {
  // A relative data home counts as unset, so the path is built from HOME plus .local/share.
  environment_.set("XDG_DATA_HOME", "relative/is/ignored");
  environment_.set("HOME", "/home/someone");
  EXPECT_EQ(default_model_dir(),
            fs::path("/home/someone/.local/share/com.olvanet.tarvelin/models/all-MiniLM-L12-v2"));
  // HOME is still set here, which shows that an absolute data home wins over it.
  environment_.set("XDG_DATA_HOME", "/data");
  EXPECT_EQ(default_model_dir(), fs::path("/data/com.olvanet.tarvelin/models/all-MiniLM-L12-v2"));
}

TEST_F(ModelStoreTest, ModelPathVariableNamesAFolderOrAFile) {
  const fs::path weights = dir_.write("a/model.safetensors", "w");
  const fs::path other = dir_.write("b/weights.bin", "w");
  // The leading folders are those the variable adds ahead of the program's own. A file's value
  // adds its parent folder, and a warning comes only when the file's name is not the weights
  // file's, as with b/weights.bin.
  const struct {
    std::string value;
    std::vector<fs::path> leading;
    std::vector<std::string> warnings;
  } cases[] = {
      {(dir_.path() / "a").string(), {dir_.path() / "a"}, {}},
      {weights.string(), {dir_.path() / "a"}, {}},
      {other.string(),
       {dir_.path() / "b"},
       {std::string(kTarget) + other.string() + " is a file; only model.safetensors in " +
        (dir_.path() / "b").string() + " is searched"}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    environment_.set("TVLN_MODEL_PATH", c.value);
    std::vector<fs::path> expected = c.leading;
    for (const fs::path& dir : program_dirs()) expected.push_back(dir);
    expected.push_back(default_dir());
    // The log file keeps growing through the loop, so the count is taken just before the call and
    // only the lines after it are compared. Otherwise the warning for b/weights.bin in the third
    // case would be held against the empty value in the fourth.
    const std::size_t before = log_lines().size();
    EXPECT_EQ(model_search_dirs(std::nullopt), expected) << c.value;
    const std::vector<std::string> lines = log_lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()), c.warnings) << c.value;
  }
}

TEST_F(ModelStoreTest, OnlyARegularFileCountsAsTheWeightsFile) {
  // A directory with the weights file's name has to be passed over, not returned. The search then
  // finds nothing, as the default folder has no weights until further down; writing them any
  // earlier would break this check.
  fs::create_directories(dir_.path() / "x" / "model.safetensors");
  environment_.set("TVLN_MODEL_PATH", (dir_.path() / "x").string());
  EXPECT_EQ(find_model_file(std::nullopt), std::nullopt);

  // The temp dir's write takes a name below its root, so the absolute default folder is cut down
  // to data/com.olvanet.tarvelin/models/all-MiniLM-L12-v2 first. The variable still names x, so
  // the search must go on past the directory there to reach this file.
  const fs::path in_default = dir_.write(
      (default_dir().lexically_relative(dir_.path()) / "model.safetensors").string(), "w");
  EXPECT_EQ(find_model_file(std::nullopt), in_default);
  const fs::path explicit_file = dir_.write("y/model.safetensors", "w");
  EXPECT_EQ(find_model_file(dir_.path() / "y"), explicit_file);
  fs::create_directories(dir_.path() / "z");
  // A link to a regular file counts as one, and the path handed back is the link's, not that of
  // its target in y.
  fs::create_symlink(explicit_file, dir_.path() / "z" / "model.safetensors");
  EXPECT_EQ(find_model_file(dir_.path() / "z"), dir_.path() / "z" / "model.safetensors");
}

TEST_F(ModelStoreTest, FileDigestIsLowerCaseHex) {
  const fs::path file = dir_.write("abc", "abc");
  EXPECT_EQ(sha256_file_hex(file).value(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // More than one 1 MiB piece.
  const fs::path large = dir_.write("large", std::string(3 * 1024 * 1024 + 5, 'q'));
  // The size is 3,145,733 bytes, three full pieces and a tail of 5, so a digest that dropped the
  // short last piece or hashed the whole buffer for it would differ.
  EXPECT_EQ(sha256_file_hex(large).value(),
            "66dcb459a0b57f72b8c656a17e1a70e41b7f40a7e06f3389eafd721ce88f992c");
  EXPECT_EQ(sha256_file_hex(dir_.file("none")).error().message(), "No such file or directory");
  // On Linux a directory can be opened for reading and fails only when read, so an error from the
  // read step must be reported as well as one from opening.
  EXPECT_EQ(sha256_file_hex(dir_.path()).error().message(), "Is a directory");
}

TEST_F(ModelStoreTest, StalePartialDownloadsOfOtherProcessesAreSwept) {
  // One instant serves all the files, so their ages differ exactly as the table says. The sweep
  // runs slightly later, which can only make files older: the one at 900 seconds is surely due,
  // while the one at 899 stays only if the sweep comes within about a second.
  const auto now = fs::file_time_type::clock::now();
  // Carries this process's id, so the file stays although it is a day old: age alone must not
  // remove a download that the running process may still be writing.
  const std::string own = "model.safetensors.part-" + std::to_string(getpid()) + "-0";
  const struct {
    std::string name;
    std::chrono::seconds age;
    bool stays;
  } cases[] = {
      {"model.safetensors.part-1-0", std::chrono::seconds(899), true},
      {"model.safetensors.part-1-1", std::chrono::seconds(900), false},
      {"model.safetensors.part-2-7", std::chrono::seconds(86400), false},
      {"model.safetensors.part-3-0", std::chrono::seconds(-3600), true},  // written in the future
      {own, std::chrono::seconds(86400), true},
      {"model.safetensors", std::chrono::seconds(86400), true},
      {"other.part-1-0", std::chrono::seconds(86400), true},
  };
  for (const auto& c : cases) {
    const fs::path file = dir_.write("models/" + c.name, "partial");
    // The time is set after the write, since writing would move it back to the present.
    fs::last_write_time(file, now - c.age);
  }
  remove_stale_partial_downloads(dir_.path() / "models");
  std::vector<std::string> removed;
  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(dir_.path() / "models" / c.name), c.stays) << c.name;
    if (!c.stays) {
      removed.push_back(
          "[INFO] tarvelin_lib::quarnel::semantic::model_store: removed stale "
          "partial download " +
          (dir_.path() / "models" / c.name).string());
    }
  }
  std::vector<std::string> lines = log_lines();
  // A folder's entries come in no set order, so the lines are sorted. The expected ones already
  // are, as part-1-1 precedes part-2-7 in the table. Comparing whole vectors also shows that
  // nothing was logged for the files that stay.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, removed);

  // A folder that cannot be listed is passed over.
  remove_stale_partial_downloads(dir_.path() / "missing");
}

TEST_F(ModelStoreTest, NotFoundListsEveryFolderSearchedAndTheAddress) {
  environment_.set("XDG_DATA_HOME", std::nullopt);
  environment_.set("HOME", std::nullopt);
  const fs::path bad = dir_.write("mine/model.safetensors", "not the model");
  environment_.set("TVLN_MODEL_PATH", bad.string());
  ModelStoreSettings settings;
  settings.url = "https://models.example/models/all-MiniLM-L12-v2/model.safetensors";
  // Has a SHA-256 digest's length but does not match the file's content, so the copy in mine is
  // found, hashed and rejected, and the search goes on to the end.
  settings.sha256 = std::string(64, 'a');
  const auto result = ensure_model_file(dir_.path() / "explicit", settings);
  ASSERT_FALSE(result);
  // The variable names a file, yet the message lists its folder. The default folder is absent
  // because both variables it derives from were cleared above.
  std::string searched =
      (dir_.path() / "explicit").string() + ", " + (dir_.path() / "mine").string();
  for (const fs::path& dir : program_dirs()) searched += ", " + dir.string();
  EXPECT_EQ(result.error().kind(), ModelStoreError::Kind::kNotFound);
  EXPECT_EQ(result.error().display_text(),
            "the semantic model (all-MiniLM-L12-v2/model.safetensors) was not found in " +
                searched + " and downloading is disabled; download it from " + settings.url +
                " or set TVLN_MODEL_PATH");
  // The user's own copy is only reported, never touched.
  EXPECT_TRUE(fs::exists(bad));
  EXPECT_THAT(log_lines(), ElementsAre(std::string(kTarget) + bad.string() +
                                       " does not match the expected SHA-256 " + settings.sha256 +
                                       "; leaving it in place and skipping it"));
}

}  // namespace
}  // namespace tarvelin::model_store
