#include "quarnel/storage/wal_checkpoint.h"

#include <gtest/gtest.h>

#include <string>

#include "crawl_db_fixture.h"
#include "quarnel/storage/statements_pages.h"
#include "support/temp_dir.h"

namespace tarvelin::storage {
namespace {

PageRecord page(int number) {
  return PageRecord::create("https://example.com/" + std::to_string(number), std::string(8000, 'x'),
                            {}, {}, 200, "{}", "26.11.18", std::nullopt, std::nullopt,
                            std::nullopt);
}

// While another connection reads, what is written after its snapshot stays in the log; once it
// has gone, a checkpoint writes all of the log into the file.
TEST(WalCheckpoint, CopiesWhatNoReaderNeedsAndAllOnceTheReaderHasGone) {
  const testing::TempDir dir;
  const std::string path = dir.file("crawl.db").string();
  auto database = open_crawl_database(path);
  ASSERT_TRUE(database);
  RawDb reader(path);
  reader.exec("BEGIN; SELECT COUNT(*) FROM pages;");
  for (int number = 0; number < 100; ++number)
    ASSERT_TRUE(insert_page(*database, page(number), std::nullopt));

  auto held = checkpoint_wal(*database);
  ASSERT_TRUE(held);
  EXPECT_GT(held->log_frames, 100);
  EXPECT_LT(held->checkpointed_frames, held->log_frames);

  reader.exec("COMMIT;");
  auto done = checkpoint_wal(*database);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->checkpointed_frames, done->log_frames);
}

}  // namespace
}  // namespace tarvelin::storage
