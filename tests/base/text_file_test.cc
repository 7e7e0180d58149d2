// Reading a whole file, as bytes or as text: every failure, including those of files that are
// not plain files, comes back as the reader's own error value, with the errno behind a system's
// failure.
#include "base/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace tarvelin::base {
namespace {

namespace fs = std::filesystem;

std::string reason(const fs::path& path, std::size_t max_bytes = kMaxTextFileBytes) {
  const auto text = read_utf8_file(path, max_bytes);
  return text ? "read: " + *text : text.error().reason;
}

TEST(ReadUtf8File, ContentOrTheReasonItCannotBeRead) {
  testing::TempDir dir;
  const fs::path text = dir.write("text.txt",
                                  "Pr\xC3\xBC"
                                  "fe {url}\n");
  const fs::path bad = dir.write("bad.txt", "ok \xC3\x28");
  const fs::path fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory_symlink(dir.path(), dir.file("folder-link"));
  fs::create_symlink(text, dir.file("text-link"));
  const struct {
    fs::path path;
    std::string expected;
  } cases[] = {
      {text,
       "read: Pr\xC3\xBC"
       "fe {url}\n"},
      {dir.file("text-link"),
       "read: Pr\xC3\xBC"
       "fe {url}\n"},
      {dir.write("empty.txt", ""), "read: "},
      {bad, "stream did not contain valid UTF-8"},
      {dir.path(), "Is a directory"},
      {dir.file("folder-link"), "Is a directory"},
      // Opened without waiting for a writer, and refused.
      {fifo, "not a regular file"},
      {"/dev/null", "not a regular file"},
      {dir.file("missing.txt"), "No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(reason(c.path), c.expected) << c.path;
}

TEST(ReadUtf8File, LargerThanTheLimitIsRefused) {
  testing::TempDir dir;
  const fs::path file = dir.write("ten.txt", "0123456789");
  EXPECT_EQ(reason(file, 10), "read: 0123456789");
  EXPECT_EQ(reason(file, 9), "the file is larger than 9 bytes");
  EXPECT_EQ(reason(file, 0), "the file is larger than 0 bytes");
}

// A file of /proc that reports no size and refuses reads that are not whole 8-byte entries:
// either way the reader ends with an error value, after reading at most the limit.
TEST(ReadUtf8File, AProcFileThatNeverEndsIsAnErrorValue) {
  const auto text = read_utf8_file("/proc/self/pagemap", 1 << 16);
  ASSERT_FALSE(text);
  EXPECT_FALSE(text.error().reason.empty());
}

// Bytes as they are, and no more than the file says it holds: a file of /proc that never ends
// says it holds none, and gives none.
TEST(ReadWholeFile, BytesOrTheReasonTheyCannotBeRead) {
  testing::TempDir dir;
  const fs::path fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string bytes("\xff\x00 not text", 11);
  const struct {
    fs::path path;
    std::string expected;
    int error;
  } cases[] = {
      {dir.write("bytes", bytes), "read: " + bytes, 0},
      {"/proc/self/pagemap", "read: ", 0},
      {dir.path(), "Is a directory", EISDIR},
      {fifo, "not a regular file", 0},
      {dir.file("missing"), "No such file or directory", ENOENT},
  };
  for (const auto& c : cases) {
    const auto read = read_whole_file(c.path);
    EXPECT_EQ(read ? "read: " + *read : read.error().reason, c.expected) << c.path;
    EXPECT_EQ(read ? 0 : read.error().error, c.error) << c.path;
  }
}

}  // namespace
}  // namespace tarvelin::base
