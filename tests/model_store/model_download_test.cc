// The model step against a loopback stand-in for the model download server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/digest.h"
#include "model_store/model_store_fixture.h"
#include "quarnel/i18n/translate.h"
#include "quarnel/model_store/model_store.h"
#include "support/descriptor_grab.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin::model_store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ServerResponse = testing::Response;

// Runs ensure_model_file against a local HTTP server and checks the returned path or error, the
// files on disk, the log and the number of requests. In the first fixture, set-up points the
// settings at the server and at the digest of the body it will serve; each test then changes one
// thing, such as the answer, the limit or a copy already on disk. The last test needs a process
// with no free descriptors, so it runs its body in a child process and has the parent check the
// files afterwards.
constexpr char kPath[] = "/models/all-MiniLM-L12-v2/model.safetensors";
constexpr char kInfo[] = "[INFO] tarvelin_lib::quarnel::semantic::model_store: ";
constexpr char kWarn[] = "[WARN] tarvelin_lib::quarnel::semantic::model_store: ";

// Ties the server, the settings and the expected bytes together. `settings_.sha256` is worked out
// from `weights_` once in SetUp, so a test that changes `weights_` must set the digest again.
class ModelDownloadTest : public ModelStoreFixture {
 protected:
  void SetUp() override {
    ModelStoreFixture::SetUp();
    settings_.url = server_.url(kPath);
    settings_.sha256 = base::sha256_hex(weights_);
  }

  fs::path target() const { return default_dir() / "model.safetensors"; }

  // Names in the default folder other than the weights file (partial files left behind).
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error_code form, a folder that does not exist gives an empty range instead of an
    // exception, so a download that never created the folder counts as leaving nothing behind.
    for (const auto& entry : fs::directory_iterator(default_dir(), ignored)) {
      if (entry.path().filename() != "model.safetensors") {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }

  // An answer framed by closing the connection, without a stated length.
  static ServerResponse unframed(const std::string& body) {
    // With no Content-Length, the client learns that the body is complete only when the connection
    // closes, and it has no total to show or to check in advance.
    return ServerResponse::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
  }

  // Only 35 bytes long, so downloads are quick. The "about 130 MB" in the expected log line is
  // therefore not measured from the body.
  std::string weights_ = "pretend these are 130 MB of weights";
  testing::TestHttpServer server_;
  ModelStoreSettings settings_;
};

TEST_F(ModelDownloadTest, MissingModelIsDownloadedVerifiedAndRenamedIntoPlace) {
  server_.route("GET", kPath, ServerResponse(200, weights_));
  const auto result = ensure_model_file(std::nullopt, settings_);
  ASSERT_TRUE(result) << result.error().display_text();
  EXPECT_EQ(*result, target());
  EXPECT_EQ(testing::TempDir::read(target()), weights_);
  EXPECT_THAT(leftovers(), IsEmpty());
  // ElementsAre fixes the whole log: these three lines, in this order. The 35 bytes received and
  // the 35 stated both show as 0 MB.
  EXPECT_THAT(
      log_lines(),
      ElementsAre(std::string(kInfo) + "Downloading the semantic model (about 130 MB) from " +
                      settings_.url + " to " + target().string(),
                  std::string(kInfo) + "model download: 0 / 0 MB",
                  std::string(kInfo) + "Semantic model ready at " + target().string()));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);

  // The next crawl finds the verified copy and asks the server nothing.
  server_.clear_requests();
  // The request list was cleared just before, so a count of 0 speaks for this second call alone.
  ASSERT_TRUE(ensure_model_file(std::nullopt, settings_));
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(ModelDownloadTest, ProgressIsReportedEvery25MiBWithoutAStatedLength) {
  // One MiB past the first 25 MiB step, so that step is reported once and the next is not reached.
  weights_ = std::string(26 * 1024 * 1024, 'w');
  settings_.sha256 = base::sha256_hex(weights_);
  server_.route("GET", kPath, unframed(weights_));
  ASSERT_TRUE(ensure_model_file(std::nullopt, settings_));
  const std::vector<std::string> lines = log_lines();
  // Four lines are expected: the start, the progress at 0 and at 25 MB, and one more. This is an
  // ASSERT because the checks below index into the list.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], std::string(kInfo) + "model download: 0 MB");
  EXPECT_EQ(lines[2], std::string(kInfo) + "model download: 25 MB");
}

TEST_F(ModelDownloadTest, DigestMismatchDeletesThePartialFile) {
  server_.route("GET", kPath, ServerResponse(200, "something else"));
  const auto result = ensure_model_file(std::nullopt, settings_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ModelStoreError::Kind::kChecksum);
  // The download runs in this same process, so getpid() gives the number in the partial file's
  // name. What follows the last dash is left open.
  const std::string partial_prefix =
      (default_dir() / ("model.safetensors.part-" + std::to_string(getpid()) + "-")).string();
  EXPECT_THAT(result.error().display_text(), ::testing::StartsWith(partial_prefix));
  EXPECT_THAT(result.error().display_text(),
              ::testing::EndsWith(" did not match the expected SHA-256 and was deleted"));
  EXPECT_FALSE(fs::exists(target()));
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(ModelDownloadTest, FailedDownloadsLeaveNoFileBehind) {
  const std::string failed =
      "downloading the semantic model from " + server_.url(kPath) + " failed: ";
  // The cases fail at different points. A stated 209715201 bytes is one over the limit; 5000 bytes
  // without a stated length can pass a limit of 1000 only while being read; the 404 and 503 fail
  // on their status; and the last answer promises 100 bytes but sends 5.
  const struct {
    const char* name;
    ServerResponse response;
    std::uint64_t limit;
    std::string error;
  } cases[] = {
      {"stated length over the limit",
       ServerResponse::raw("HTTP/1.1 200 OK\r\nContent-Length: 209715201\r\n\r\nabc"),
       kMaxModelBytes, failed + "the response (209715201 bytes) exceeds the 209715200-byte limit"},
      {"stream over the limit", unframed(std::string(5000, 'x')), 1000, "-byte limit"},
      {"not found", ServerResponse(404, "gone"), kMaxModelBytes,
       failed + "HTTP status client error (404) for url (" + server_.url(kPath) + ")"},
      {"server error", ServerResponse(503), kMaxModelBytes,
       failed + "HTTP status server error (503) for url (" + server_.url(kPath) + ")"},
      {"connection closed mid-body",
       ServerResponse::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"), kMaxModelBytes,
       failed + "error reading response body for url (" + server_.url(kPath) + "): "},
  };
  for (const auto& c : cases) {
    server_.route("GET", kPath, c.response);
    // The settings are shared by all the cases, so each one sets its limit; otherwise the 1000 of
    // the second case would carry over to those after it.
    settings_.max_bytes = c.limit;
    const auto result = ensure_model_file(std::nullopt, settings_);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind(), ModelStoreError::Kind::kDownload) << c.name;
    EXPECT_THAT(result.error().display_text(), HasSubstr(c.error)) << c.name;
    EXPECT_FALSE(fs::exists(target())) << c.name;
    EXPECT_THAT(leftovers(), IsEmpty()) << c.name;
  }
}

// A server that goes quiet mid-answer does not hold the crawl: the read time-out ends it.
TEST_F(ModelDownloadTest, StalledServerIsGivenUpAfterTheReadTimeout) {
  // Promises 1000 bytes, sends 11 and then stays silent for 10 s.
  server_.route("GET", kPath,
                ServerResponse::raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst bytes")
                    .then_stall(10s));
  settings_.read_timeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  const auto result = ensure_model_file(std::nullopt, settings_);
  // The bound lies well above the 300 ms time-out and well below the 10 s stall, so passing means
  // that the client gave up and not that the server finished.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ModelStoreError::Kind::kDownload);
  EXPECT_THAT(leftovers(), IsEmpty());
  server_.stop();
}

TEST_F(ModelDownloadTest, DeadServerIsADownloadFailure) {
  // SetUp has already put the server's address in the settings, so the request goes to a port that
  // no longer answers.
  server_.stop();
  const auto result = ensure_model_file(std::nullopt, settings_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ModelStoreError::Kind::kDownload);
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(ModelDownloadTest, BadCopyInTheDefaultFolderIsDeletedAndDownloadedAgain) {
  // The folder has to exist first, because an ofstream creates a file but not its parent folders.
  fs::create_directories(default_dir());
  { std::ofstream(target()) << "tampered"; }
  server_.route("GET", kPath, ServerResponse(200, weights_));
  ASSERT_TRUE(ensure_model_file(std::nullopt, settings_));
  EXPECT_EQ(testing::TempDir::read(target()), weights_);
  // The warning comes first in the log: the bad copy is dealt with before the download begins.
  EXPECT_EQ(log_lines().front(),
            std::string(kWarn) + target().string() + " failed its checksum and was deleted");
}

TEST_F(ModelDownloadTest, CopiesElsewhereAreUsedWhenGoodAndLeftAloneWhenBad) {
  const fs::path good = dir_.write("good/model.safetensors", weights_);
  const fs::path bad = dir_.write("bad/model.safetensors", "tampered");
  server_.route("GET", kPath, ServerResponse(200, weights_));

  // The variable may name the file itself, as here, or the folder that holds it, as in the second
  // half of the test.
  environment_.set("TVLN_MODEL_PATH", good.string());
  EXPECT_EQ(ensure_model_file(std::nullopt, settings_).value(), good);
  EXPECT_EQ(server_.request_count(), 0u);

  environment_.set("TVLN_MODEL_PATH", bad.parent_path().string());
  // The bad copy is passed over and the download goes to the default folder, not to the place the
  // variable names.
  EXPECT_EQ(ensure_model_file(std::nullopt, settings_).value(), target());
  // A copy outside the default folder is never deleted here, unlike the bad default copy in the
  // test above.
  EXPECT_EQ(testing::TempDir::read(bad), "tampered");
  EXPECT_EQ(log_lines().front(), std::string(kWarn) + bad.string() +
                                     " does not match the expected SHA-256 " + settings_.sha256 +
                                     "; leaving it in place and skipping it");
}

TEST_F(ModelDownloadTest, WithoutADigestNothingIsVerifiedDeletedOrDownloaded) {
  fs::create_directories(default_dir());
  { std::ofstream(target()) << "some copy"; }
  server_.route("GET", kPath, ServerResponse(200, weights_));
  // Without a digest the existing copy can be neither accepted nor rejected, so the call fails
  // with its own error kind and leaves the file as it was.
  settings_.sha256.clear();
  const auto result = ensure_model_file(std::nullopt, settings_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ModelStoreError::Kind::kNoDigest);
  EXPECT_THAT(result.error().display_text(),
              HasSubstr("this build has no SHA-256 for the semantic model"));
  EXPECT_EQ(testing::TempDir::read(target()), "some copy");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(ModelDownloadTest, TargetThatCannotBeReplacedFailsAndLeavesNoPartialFile) {
  // A directory takes the place of the weights file. A rename cannot put a file over a directory,
  // and the entry inside keeps a plain remove from clearing it.
  fs::create_directories(target() / "occupied");
  server_.route("GET", kPath, ServerResponse(200, weights_));
  const auto result = ensure_model_file(std::nullopt, settings_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ModelStoreError::Kind::kIo);
  // leftovers() skips the name model.safetensors, so the directory made above is not counted and
  // only a partial file would show.
  EXPECT_THAT(leftovers(), IsEmpty());
}

// A good copy that cannot be read because the process has no descriptor free is not missing:
// its read waits for one, as a request's connection does. A shortage that passes loses
// nothing; one that lasts fails the step, naming the shortage. Neither downloads the copy
// again or touches it. Each case runs in a process of its own, whose descriptors it takes; the
// child runs no server, whose threads would need descriptors of their own meanwhile, so a
// download would fail at once.
struct ShortageAtRead {
  const char* name;
  std::optional<std::chrono::milliseconds> held_for;  // none: past the wait
  // How long the model step may wait for a free descriptor, as opposed to `held_for`, which is how
  // long they are kept from it.
  std::chrono::milliseconds descriptor_wait;
  bool found;
  // The one log line expected, which gives the wait in whole seconds.
  const char* said;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ShortageAtRead& shortage, std::ostream* out) { *out << shortage.name; }

class ModelShortageTest : public ::testing::TestWithParam<ShortageAtRead> {};

// This body runs in two processes. The parent has no plan, so it skips the first block, writes the
// weights and starts the child. The child gets the parent's folder as its plan, runs the block and
// ends inside it.
TEST_P(ModelShortageTest, ACopyThatCannotBeReadForWantOfDescriptorsIsNotDownloadedAgain) {
  const std::string weights = "pretend these are 130 MB of weights";
  if (const auto plan = testing::child_plan()) {
    const ShortageAtRead& shortage = GetParam();
    // Lowers both the soft and the hard limit, and the error text below repeats the 64. An
    // ordinary process cannot raise its hard limit again, which is one more reason for the child.
    const rlimit limit{64, 64};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    testing::ScopedEnvironment environment;
    // Removed so that a value inherited from the caller's environment cannot lead the search to
    // another copy.
    environment.set("TVLN_MODEL_PATH", std::nullopt);
    // Has to be set before default_model_dir() is called, because the folder is worked out from
    // it.
    environment.set("XDG_DATA_HOME", *plan);
    const fs::path target = default_model_dir().value() / "model.safetensors";
    ModelStoreSettings settings;
    settings.url = std::string("http://127.0.0.1:1") + kPath;
    settings.sha256 = base::sha256_hex(weights);
    settings.descriptor_wait = shortage.descriptor_wait;
    const LogLines log;
    // The sanitizers check a virtual call with a descriptor of their own the first time they
    // meet its type: the log's catalogue, which says the wait, is built while descriptors are
    // free.
    static_cast<void>(translate("log.descriptor_shortage_wait"));
    // Comes after the limit, the environment, the log and the catalogue are ready, since from here
    // until stop() little else can open a file.
    testing::DescriptorGrab host(testing::GrabOnce{.hold_for = shortage.held_for});
    const auto result = ensure_model_file(std::nullopt, settings);
    // Ends the shortage before the checks, so they do not run while descriptors are being held.
    host.stop();
    if (shortage.found) {
      ASSERT_TRUE(result) << result.error().display_text();
      EXPECT_EQ(*result, target);
    } else {
      ASSERT_FALSE(result);
      // An I/O error and not a download error: the step did not fall back to the address above.
      EXPECT_EQ(result.error().kind(), ModelStoreError::Kind::kIo);
      EXPECT_EQ(result.error().display_text(),
                "could not read " + target.string() +
                    " (too many open files: all 64 descriptors this process may hold are in use)");
    }
    // Exactly one line, so a line announcing a download would fail the test as well.
    EXPECT_THAT(log.lines(), ElementsAre(shortage.said));
    // The child has to end here, or it would go on into the parent's half below and start a child
    // of its own.
    testing::exit_child();
  }
  testing::TempDir dir;
  // The folders under `dir` must match what default_model_dir() gives when XDG_DATA_HOME is that
  // folder, or the child would find no copy.
  const fs::path target =
      dir.write("com.olvanet.tarvelin/models/all-MiniLM-L12-v2/model.safetensors", weights);
  // The output file is read only when the child fails, and shows which of its checks did.
  ASSERT_EQ(testing::run_in_child(dir.path().string(), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
  EXPECT_EQ(testing::TempDir::read(target), weights);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(target.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  // A single name in the folder shows that no partial file was left beside the copy.
  EXPECT_THAT(names, ElementsAre("model.safetensors"));
}

// In the first case the descriptors come free after 500 ms, well within the 30 s wait, and the
// copy is found. In the second they stay held past the 300 ms wait, which the log rounds up to 1
// s. The names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Shortages, ModelShortageTest,
    ::testing::Values(
        ShortageAtRead{"PassingIsWaitedOut", std::chrono::milliseconds(500),
                       std::chrono::milliseconds(30000), true,
                       "Too many open files: waiting up to 30 s for one to come free"},
        ShortageAtRead{"LastingFailsNamingIt", std::nullopt, std::chrono::milliseconds(300), false,
                       "Too many open files: waiting up to 1 s for one to come free"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::model_store
