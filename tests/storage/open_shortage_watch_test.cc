#include "quarnel/storage/open_shortage_watch.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <string>
#include <thread>

#include "support/refused_sqlite_create.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin::storage {
namespace {

// Opens (creating) the SQLite database at `path` and closes it; SQLite's result code.
int open_and_close(const std::string& path) {
  sqlite3* db = nullptr;
  const int code =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_close(db);
  return code;
}

// A refusal is the shortage of the thread whose open met it, seen by every watch of that thread
// begun before it, nested or not, and by no other.
TEST(OpenShortageWatchTest, AWatchSeesTheRefusalsOfItsOwnThreadSinceItBegan) {
  if (const auto plan = testing::child_plan()) {
    testing::refuse_next_sqlite_create("/other.db");
    const OpenShortageWatch outer;
    std::thread other([&plan] {
      const OpenShortageWatch watch;
      EXPECT_EQ(open_and_close(*plan + "/other.db"), SQLITE_CANTOPEN);
      EXPECT_EQ(watch.shortage(), EMFILE);
    });
    other.join();
    EXPECT_EQ(outer.shortage(), 0);

    testing::refuse_next_sqlite_create("/mine.db");
    const OpenShortageWatch inner;
    EXPECT_EQ(open_and_close(*plan + "/mine.db"), SQLITE_CANTOPEN);
    EXPECT_EQ(inner.shortage(), EMFILE);
    EXPECT_EQ(outer.shortage(), EMFILE);
    EXPECT_EQ(OpenShortageWatch().shortage(), 0);
    EXPECT_EQ(open_and_close(*plan + "/mine.db"), SQLITE_OK);
    EXPECT_EQ(inner.shortage(), EMFILE);
    EXPECT_EQ(testing::refused_sqlite_creates(), 2);
    testing::exit_child();
  }
  testing::TempDir dir;
  EXPECT_EQ(testing::run_in_child(dir.path().string(), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
}

// A host that uses SQLite itself loads the library, which opens a crawl database and so puts
// its watch over SQLite's open, and unloads it again: SQLite still opens files for the host.
TEST(OpenShortageWatchTest, AHostThatUnloadsTheLibraryStillOpensDatabases) {
  if (const auto plan = testing::child_plan()) {
    for (const char* round : {"1", "2"}) {
      SCOPED_TRACE(round);
      void* library = ::dlopen(TARVELIN_LIB_PATH, RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(library, nullptr) << ::dlerror();
      using List = char* (*)(const char*);
      using Free = void (*)(char*);
      const auto list = reinterpret_cast<List>(::dlsym(library, "list_all_crawls_ffi"));
      const auto free_text = reinterpret_cast<Free>(::dlsym(library, "free_string"));
      ASSERT_NE(list, nullptr);
      ASSERT_NE(free_text, nullptr);
      char* listed = list((*plan + "/crawl.db").c_str());
      ASSERT_NE(listed, nullptr);
      EXPECT_EQ(std::string(listed), "[]");
      free_text(listed);
      ::dlclose(library);
      EXPECT_EQ(open_and_close(*plan + "/host" + round + ".db"), SQLITE_OK);
    }
    testing::exit_child();
  }
  testing::TempDir dir;
  EXPECT_EQ(testing::run_in_child(dir.path().string(), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
}

}  // namespace
}  // namespace tarvelin::storage
