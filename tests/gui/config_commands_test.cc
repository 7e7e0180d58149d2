// The configuration file at start, "set output-dir", "load", "save" and session overrides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "core/config_text.h"
#include "core/program_folders.h"
#include "processor_fixture.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

class ConfigCommandsTest : public ProcessorTest {
 protected:
  fs::path ConfigFile() const { return ConfigFilePath(); }

  void WriteConfigFile(const std::string& text) {
    ASSERT_TRUE(CreateProgramFolder());
    std::ofstream(ConfigFile(), std::ios::binary) << text;
  }

  // The files the program folder holds besides the key file, by name.
  std::vector<std::string> ProgramFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ProgramFolder())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ConfigCommandsTest, WithoutAFileTheBaseKeepsTheDefaultsQuietly) {
  processor();
  EXPECT_EQ(sink.text(), "");
  EXPECT_EQ(config().user_agent, "Tarvelin Crawler v26.11.18");
  EXPECT_EQ(config().output_dir, GetDefaultOutputDir());
  EXPECT_FALSE(fs::exists(ConfigFile()));
}

TEST_F(ConfigCommandsTest, TheFileIsReadAtStartAndAMissingFolderBecomesTheDefault) {
  WriteConfigFile(R"({"url": "https://a.test", "output_dir": "", "concurrent_requests": 4})");
  EXPECT_EQ(processor().base_config().url, "https://a.test");
  EXPECT_EQ(config().url, "https://a.test");
  EXPECT_EQ(config().concurrent_requests, 4u);
  EXPECT_EQ(config().output_dir, GetDefaultOutputDir());
  EXPECT_EQ(config().user_agent, "");  // the file names none: crawls use the library's own
  EXPECT_EQ(sink.text(), "");
}

struct DamagedCase {
  const char* name;
  std::string contents;
  std::string reason;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedConfigTest : public ConfigCommandsTest,
                          public ::testing::WithParamInterface<DamagedCase> {};

// A file that cannot be used is renamed aside, and said so, before anything is written over it;
// the next save writes a new file beside the kept one.
TEST_P(DamagedConfigTest, IsKeptAsideAndReported) {
  WriteConfigFile(GetParam().contents);
  processor();
  EXPECT_THAT(sink.text(), HasSubstr("The configuration file " + ConfigFile().string() +
                                     " could not be used (" + GetParam().reason + ")"));
  EXPECT_THAT(sink.text(), HasSubstr("It was kept as " + ConfigFile().string() + "."));
  const std::vector<std::string> files = ProgramFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_THAT(files[0], StartsWith("config.json."));
  EXPECT_EQ(tarvelin::testing::TempDir::read(fs::path(ProgramFolder()) / files[0]),
            GetParam().contents);

  const std::string folder = config_home.path().string();
  RunText(("set output-dir " + folder).c_str());
  EXPECT_EQ(ProgramFiles().size(), 2u);
  EXPECT_EQ(FindJsonValue(tarvelin::testing::TempDir::read(ConfigFile()), "output_dir"), folder);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedConfigTest,
                         ::testing::Values(DamagedCase{"BadNumber",
                                                       R"({"url": "kept", "rate_limit": "fast"})",
                                                       "a value in it could not be read"},
                                           DamagedCase{"NotConfigurationText",
                                                       "\x7f"
                                                       "ELF\x02\x01",
                                                       "it does not hold configuration text"}));

TEST_F(ConfigCommandsTest, ValuesBeforeABadNumberAreKept) {
  WriteConfigFile(R"({"url": "kept", "rate_limit": "fast", "locale": "es"})");
  EXPECT_EQ(config().url, "kept");
  EXPECT_EQ(config().locale, "en");
  EXPECT_THAT(sink.text(), HasSubstr("Error: Failed to parse JSON: invalid stoull argument\n\n"));
}

// Something other than a regular file in the configuration file's place is never read (a FIFO
// would hold the start-up until something wrote to it) and is set aside.
TEST_F(ConfigCommandsTest, ANonRegularFileIsKeptAsideWithoutWaiting) {
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> kinds = {
      {"folder", [](const fs::path& path) { fs::create_directory(path); }},
      {"FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
  };
  for (const auto& [kind, make] : kinds) {
    ASSERT_TRUE(CreateProgramFolder());
    for (const auto& entry : fs::directory_iterator(ProgramFolder())) fs::remove_all(entry);
    make(ConfigFile());
    sink.clear();
    const CommandProcessor started(library, sink, bridge);
    EXPECT_THAT(sink.text(), HasSubstr("could not be used (it cannot be read: not a regular file)"))
        << kind;
    EXPECT_FALSE(fs::exists(ConfigFile())) << kind;
    EXPECT_EQ(ProgramFiles().size(), 1u) << kind;
  }
}

// "set output-dir" stores the folder in the base (config.json) for every session; the other
// settings a command changed stay the active session's own.
TEST_F(ConfigCommandsTest, SetOutputDirWritesTheFolderToTheBase) {
  const std::string folder = config_home.path().string();
  RunText("set url https://b.test");
  EXPECT_EQ(processor().base_config().url, "");
  EXPECT_EQ(RunText(("set output-dir " + folder).c_str()), "Set output-dir to " + folder + "\n\n");
  const std::string text = tarvelin::testing::TempDir::read(ConfigFile());
  EXPECT_EQ(FindJsonValue(text, "output_dir"), folder);
  EXPECT_EQ(FindJsonValue(text, "url"), "");
  EXPECT_EQ(processor().base_config().output_dir, folder);
  EXPECT_EQ(processor().base_config().url, "");
  EXPECT_EQ(config().url, "https://b.test");
  EXPECT_EQ(ConfigKeysIn(processor().SessionOverride()), (ConfigKeySet{"url"}));
  struct stat info {};
  ASSERT_EQ(stat(ConfigFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // it holds the protected keys
}

TEST_F(ConfigCommandsTest, LoadChangesOnlyTheEffectiveConfigurationUntilASessionSwitch) {
  const fs::path file = config_home.write("mine.json", R"({"url": "https://loaded.test"})");
  EXPECT_EQ(Run(("load " + file.string()).c_str()),
            (std::vector<Piece>{Colored("Success: ", kGreen),
                                Plain("Configuration loaded from " + file.string() + "\n\n")}));
  EXPECT_EQ(config().url, "https://loaded.test");
  EXPECT_EQ(config().locale, "");  // every text the file does not hold is emptied
  EXPECT_EQ(processor().base_config().url, "");
  EXPECT_FALSE(fs::exists(ConfigFile()));

  processor().ApplySessionOverride("");
  EXPECT_EQ(config().url, "");
  EXPECT_EQ(config().locale, "en");
}

TEST_F(ConfigCommandsTest, LoadOfAnEmptyFileSucceedsAndEmptiesTheTexts) {
  const fs::path file = config_home.write("empty.json", "");
  EXPECT_THAT(RunText(("load " + file.string()).c_str()), StartsWith("Success: "));
  EXPECT_EQ(config().output_dir, "");
  EXPECT_EQ(config().concurrent_requests, 20u);
}

TEST_F(ConfigCommandsTest, SaveThenLoadCarriesTheConfiguration) {
  RunText("set concurrent-requests 7");
  RunText("set openai-api-key sk-saved");
  const fs::path file = config_home.file("saved.json");
  EXPECT_EQ(RunText(("save " + file.string()).c_str()),
            "Success: Configuration saved to " + file.string() + "\n\n");
  EXPECT_THAT(tarvelin::testing::TempDir::read(file), ::testing::Not(HasSubstr("sk-saved")));
  RunText("set concurrent-requests 9");
  RunText(("load " + file.string()).c_str());
  EXPECT_EQ(config().concurrent_requests, 7u);
  EXPECT_EQ(config().openai_api_key, "sk-saved");
}

TEST_F(ConfigCommandsTest, FileErrorsAndCancelledPickers) {
  const std::string missing = config_home.path().string() + "/no/such/dir/x.json";
  EXPECT_EQ(RunText(("save " + missing).c_str()),
            "Error: Failed to open file for writing: " + missing + "\n\n");
  EXPECT_EQ(RunText(("load " + missing).c_str()),
            "Error: Failed to open file for reading: " + missing + "\n\n");
  EXPECT_EQ(RunText("save"), "Save cancelled\n\n");
  EXPECT_EQ(RunText("load"), "Load cancelled\n\n");
  EXPECT_EQ(bridge.picker_titles,
            (std::vector<std::string>{"Save Configuration", "Load Configuration"}));

  bridge.file_answer = config_home.file("picked.json").string();
  EXPECT_EQ(RunText("save"), "Success: Configuration saved to " + *bridge.file_answer + "\n\n");
}

TEST_F(ConfigCommandsTest, SessionOverridesReplaceTheEffectiveConfigurationAndItsLogFile) {
  processor();
  AppConfig session = processor().base_config().Clone();
  session.log_file = "/tmp/session.log";
  session.concurrent_requests = 2;
  const std::string override_text = WriteConfigKeys(session, {"log_file", "concurrent_requests"});

  processor().ApplySessionOverride(override_text);
  EXPECT_EQ(config().concurrent_requests, 2u);
  RunText("version");
  RunText("version");
  processor().ApplySessionOverride(override_text);  // the same file again: not handed over again
  RunText("version");
  processor().ApplySessionOverride("");
  RunText("version");
  EXPECT_EQ(config().concurrent_requests, 20u);
  EXPECT_EQ(g_stub.log_file_calls, (std::vector<std::string>{"", "/tmp/session.log", ""}));
}

}  // namespace
}  // namespace tarvelin::gui::testing
