/*
 * Exercises VectorStorage against a SQLite file in a temporary folder, along with the cosine score
 * that orders its answers. Tests add pages through one store, then read its in-memory list, or
 * open another store on the same path to see what reached the file. The two views should agree
 * after an add, and neither should change when an add is refused. Raw SQL on a separate connection
 * creates the states that the store would not produce itself. The last test runs adds and queries
 * from several threads at once.
 */
#include "quarnel/semantic/vector_storage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace tarvelin::semantic {
namespace {

using storage::CrawlDatabase;
using storage::NgramCounts;
using storage::PageVectorRecord;

// Keeps the order of the answers, so comparing the result with a literal list checks the ranking
// as well as the membership.
std::vector<std::string> urls_of(const std::vector<SimilarPage>& answers) {
  std::vector<std::string> urls;
  for (const SimilarPage& answer : answers) urls.push_back(answer.url);
  return urls;
}

std::vector<std::string> urls_of(const std::vector<PageVectorRecord>& records) {
  std::vector<std::string> urls;
  for (const PageVectorRecord& record : records) urls.push_back(record.url);
  return urls;
}

class VectorStorageTest : public ::testing::Test {
 protected:
  VectorStorageTest() : path_(dir_.file("crawl.db").string()) {}

  // EXPECT is used here and in open_store because gtest's ASSERT macros need a function that
  // returns void.
  CrawlDatabase database() {
    auto database = storage::open_crawl_database(path_);
    EXPECT_TRUE(database) << database.error().message();
    return std::move(database).value();
  }

  // Loads a new list from the file on each call, so `open_store().records()` shows what was
  // persisted, not what another store holds in memory.
  VectorStorage open_store() {
    auto store = VectorStorage::open(path_);
    EXPECT_TRUE(store) << store.error().message();
    return std::move(store).value();
  }

  // ASSERT_TRUE leaves this helper, not the calling test, which records the failure and carries
  // on. The title pattern and the word count of 100 are what the ranking test checks later.
  void add(VectorStorage& store, const std::string& url, std::vector<float> vector,
           const std::string& session = "s1") {
    auto added = store.add_page(url, "Title of " + url, std::move(vector), {}, {}, 100, session);
    ASSERT_TRUE(added) << added.error().message();
  }

  // Runs SQL on a connection of its own, for rows the statements would never write.
  void exec_raw(const std::string& sql) {
    // The change goes straight to the file, so a store that is already open keeps its old list.
    // Several tests rely on that difference.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    // SQLite allocates the message, so it has to be released with sqlite3_free, which accepts the
    // null left by a successful run.
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // Must stay declared before path_: members are initialised in declaration order, and path_ is
  // built from dir_.
  testing::TempDir dir_;
  std::string path_;
};

// `name` becomes the suffix of the generated test's name, so it must be unique and limited to
// characters that gtest allows there.
struct CosineCase {
  const char* name;
  std::vector<float> a;
  std::vector<float> b;
  float expected;
};

class CosineTest : public ::testing::TestWithParam<CosineCase> {};

TEST_P(CosineTest, Scores) {
  const CosineCase& c = GetParam();
  EXPECT_NEAR(cosine_similarity(c.a, c.b), c.expected, 1e-6f);
}

// Finite as a float, whose maximum is about 3.4e38, but its square, 1e60, is not.
constexpr float kHuge = 1e30f;

// The score depends on direction alone: Scaled gives 28 / (√14 · √56) = 28 / 28 = 1, and Opposite
// gives -3 / (1 · 3) = -1. Where no angle is defined, because of empty, zero or unequal-length
// vectors, the expected score is 0 and not an error or NaN.
INSTANTIATE_TEST_SUITE_P(
    Cases, CosineTest,
    ::testing::Values(CosineCase{"Same", {1, 2, 3}, {1, 2, 3}, 1.0f},
                      CosineCase{"Scaled", {1, 2, 3}, {2, 4, 6}, 1.0f},
                      CosineCase{"Orthogonal", {1, 0}, {0, 1}, 0.0f},
                      CosineCase{"Opposite", {1, 0}, {-3, 0}, -1.0f},
                      CosineCase{"Diagonal", {1, 0}, {1, 1}, 0.70710678f},
                      CosineCase{"LengthsDiffer", {1, 0}, {1, 0, 0}, 0.0f},
                      CosineCase{"BothEmpty", {}, {}, 0.0f},
                      CosineCase{"ZeroQuery", {0, 0}, {1, 1}, 0.0f},
                      CosineCase{"ZeroRecord", {1, 1}, {0, 0}, 0.0f},
                      // The sums overflow to infinity: inf / inf is no score at all.
                      CosineCase{"Overflow", {kHuge, kHuge}, {kHuge, kHuge}, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VectorStorageTest, EmptyStoreAnswersNothing) {
  VectorStorage store = open_store();
  EXPECT_TRUE(store.find_similar(std::vector<float>{1, 0}, 10).empty());
  EXPECT_TRUE(store.records().empty());
}

// Pages are added with the worst match first, so the expected ranking cannot arise from insertion
// order.
TEST_F(VectorStorageTest, RanksBestFirstWithMismatchedLengthsAtZero) {
  VectorStorage store = open_store();
  add(store, "https://a.test/opposite", {-1, 0, 0});
  add(store, "https://a.test/longer", {1, 0, 0, 0});
  add(store, "https://a.test/same", {1, 0, 0});
  add(store, "https://a.test/diagonal", {1, 1, 0});
  add(store, "https://a.test/orthogonal", {0, 1, 0});

  // The limit of 10 exceeds the five records, so all come back, including the one with a negative
  // score: there is no cut-off at zero.
  const std::vector<SimilarPage> answers = store.find_similar(std::vector<float>{1, 0, 0}, 10);
  // The zero scores (orthogonal, wrong length) keep their list order between the positive and
  // the negative ones.
  EXPECT_EQ(urls_of(answers),
            (std::vector<std::string>{"https://a.test/same", "https://a.test/diagonal",
                                      "https://a.test/longer", "https://a.test/orthogonal",
                                      "https://a.test/opposite"}));
  // Stops the test before the indexing below could run past a shorter result.
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_FLOAT_EQ(answers[0].score, 1.0f);
  EXPECT_NEAR(answers[1].score, 0.70710678f, 1e-6f);
  EXPECT_EQ(answers[2].score, 0.0f);
  EXPECT_FLOAT_EQ(answers[4].score, -1.0f);
  EXPECT_EQ(answers[0].title, "Title of https://a.test/same");
  EXPECT_EQ(answers[0].word_count, 100);
}

// All three vectors point the same way and score 1. Neither their URLs nor their lengths (2, 1, 5)
// are in sorted order, so a tie broken by either would show.
TEST_F(VectorStorageTest, EqualScoresKeepListOrder) {
  VectorStorage store = open_store();
  add(store, "https://a.test/3", {2, 0});
  add(store, "https://a.test/1", {1, 0});
  add(store, "https://a.test/2", {5, 0});
  EXPECT_EQ(urls_of(store.find_similar(std::vector<float>{1, 0}, 10)),
            (std::vector<std::string>{"https://a.test/3", "https://a.test/1", "https://a.test/2"}));
}

// A zero query scores 0 against every record, which makes the whole list one tie; the limit then
// keeps its first three.
TEST_F(VectorStorageTest, ZeroQueryListsTheFirstRecordsInListOrder) {
  VectorStorage store = open_store();
  for (int i = 0; i < 5; ++i)
    add(store, "https://a.test/" + std::to_string(i), {1, static_cast<float>(i)});
  const std::vector<SimilarPage> answers = store.find_similar(std::vector<float>{0, 0}, 3);
  EXPECT_EQ(urls_of(answers),
            (std::vector<std::string>{"https://a.test/0", "https://a.test/1", "https://a.test/2"}));
  for (const SimilarPage& answer : answers) EXPECT_EQ(answer.score, 0.0f);
}

TEST_F(VectorStorageTest, LimitCutsTheRanking) {
  VectorStorage store = open_store();
  // The angle to the query grows with i, so the score falls with it.
  for (int i = 0; i < 25; ++i) {
    add(store, "https://a.test/" + std::to_string(i), {1, static_cast<float>(i)});
  }
  // The scores are 1 / √(1 + i²): 1, 0.707, 0.447 and so on, so the best ten of the 25 are pages 0
  // to 9 in that order. A limit of 0 gives an empty answer.
  const std::vector<SimilarPage> answers = store.find_similar(std::vector<float>{1, 0}, 10);
  ASSERT_EQ(answers.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(answers[i].url, "https://a.test/" + std::to_string(i));
  EXPECT_TRUE(store.find_similar(std::vector<float>{1, 0}, 0).empty());
}

TEST_F(VectorStorageTest, LoadsEverySessionOfTheFileInTableOrder) {
  {
    // The writer is destroyed at the end of this block, before the next open, so the records
    // checked below can come from the file alone.
    VectorStorage writer = open_store();
    add(writer, "https://a.test/first", {1, 0}, "s1");
    add(writer, "https://b.test/second", {0, 1}, "s2");
  }
  VectorStorage store = open_store();
  const std::vector<PageVectorRecord> records = store.records();
  EXPECT_EQ(urls_of(records),
            (std::vector<std::string>{"https://a.test/first", "https://b.test/second"}));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].crawl_session_id, "s2");
  EXPECT_EQ(records[1].vector, (std::vector<float>{0, 1}));
}

TEST_F(VectorStorageTest, AddKeepsNgramsAndIsSeenByCopiesButNotByEarlierStores) {
  VectorStorage store = open_store();
  // Both `earlier` and `copy` exist before the add. They differ in origin: a copy shares its list
  // with the store it came from, while a separately opened store has its own and does not reload
  // it.
  VectorStorage earlier = open_store();
  VectorStorage copy = store;
  ASSERT_TRUE(store.add_page("https://a.test/", "Home", {0.5f, 0.25f}, {{"big cat", 2}},
                             {{"the big cat", 1}}, 42, "s1"));

  ASSERT_EQ(copy.records().size(), 1u);
  EXPECT_TRUE(earlier.records().empty());
  // Reads the row back through a new load. 0.5 and 0.25 are exact in binary, so the vector can be
  // compared for equality.
  const PageVectorRecord stored = open_store().records().at(0);
  EXPECT_EQ(stored.title, "Home");
  EXPECT_EQ(stored.word_count, 42);
  EXPECT_EQ(stored.ngrams_2, (NgramCounts{{"big cat", 2}}));
  EXPECT_EQ(stored.ngrams_3, (NgramCounts{{"the big cat", 1}}));
  EXPECT_EQ(stored.vector, (std::vector<float>{0.5f, 0.25f}));
}

TEST_F(VectorStorageTest, AddingAUrlAgainReplacesItsVectorInTheFileAndTheList) {
  VectorStorage store = open_store();
  add(store, "https://a.test/page", {1, 0}, "old-session");
  add(store, "https://a.test/other", {0, 1}, "old-session");
  add(store, "https://a.test/page", {0, 1}, "new-session");

  // The replacement goes to the end of the list instead of taking the old position, so `page` now
  // follows `other`. The new session id shows that a URL is unique across sessions, not within
  // one.
  const std::vector<PageVectorRecord> held = store.records();
  EXPECT_EQ(urls_of(held),
            (std::vector<std::string>{"https://a.test/other", "https://a.test/page"}));
  EXPECT_EQ(held.back().crawl_session_id, "new-session");
  EXPECT_EQ(held.back().vector, (std::vector<float>{0, 1}));

  const std::vector<PageVectorRecord> reloaded = open_store().records();
  ASSERT_EQ(reloaded.size(), 2u);
  EXPECT_EQ(std::count_if(reloaded.begin(), reloaded.end(),
                          [](const auto& r) { return r.url == "https://a.test/page"; }),
            1);
}

TEST_F(VectorStorageTest, ARowDeletedBehindTheStoreLeavesOneRecordAfterTheNextAdd) {
  VectorStorage store = open_store();
  add(store, "https://a.test/page", {1, 0});
  add(store, "https://a.test/other", {0, 1});
  // The store still holds `page` in memory although its row is gone. The next add must drop that
  // held record even with no row left to replace, or the list would contain the URL twice.
  exec_raw("DELETE FROM page_vectors WHERE url = 'https://a.test/page'");
  add(store, "https://a.test/page", {1, 1});
  EXPECT_EQ(urls_of(store.records()),
            (std::vector<std::string>{"https://a.test/other", "https://a.test/page"}));
}

TEST_F(VectorStorageTest, NonFiniteVectorsAreRefusedAndChangeNothing) {
  VectorStorage store = open_store();
  add(store, "https://a.test/page", {1, 0});
  // The bad value is tried in both positions, once for a URL already stored and once for a new
  // one. The refusal must come before the old record is removed, so {1, 0} survives in the list
  // and one row remains in the file.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(store.add_page("https://a.test/page", "t", {bad, 0}, {}, {}, 1, "s1"));
    EXPECT_FALSE(store.add_page("https://a.test/new", "t", {0, bad}, {}, {}, 1, "s1"));
  }
  const std::vector<PageVectorRecord> held = store.records();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].vector, (std::vector<float>{1, 0}));
  EXPECT_EQ(open_store().records().size(), 1u);
}

TEST_F(VectorStorageTest, AFailedInsertLeavesTheListUnchanged) {
  VectorStorage store = open_store();
  add(store, "https://a.test/page", {1, 0});
  // Without the table the insert must fail. The held list still answers from memory, and must not
  // gain a record that the file did not take.
  exec_raw("DROP TABLE page_vectors");
  EXPECT_FALSE(store.add_page("https://a.test/next", "t", {0, 1}, {}, {}, 1, "s1"));
  EXPECT_EQ(urls_of(store.records()), (std::vector<std::string>{"https://a.test/page"}));
}

TEST_F(VectorStorageTest, ARowThatDoesNotDecodeFailsTheLoad) {
  // Called for its effect on the file: it creates the table that the raw INSERT below needs.
  open_store();
  // The vector is valid JSON, but its second element is a string. One such row makes the whole
  // open fail; it is not skipped.
  exec_raw(
      "INSERT INTO page_vectors (url, title, vector, word_count, ngrams_2, ngrams_3, "
      "crawl_session_id, created_at) VALUES ('https://a.test/', 't', '[1, \"x\"]', 1, '{}', "
      "'{}', 's1', '2026-01-01T00:00:00+00:00')");
  EXPECT_FALSE(VectorStorage::open(path_));
}

TEST_F(VectorStorageTest, AnUnopenableDatabaseFailsTheOpen) {
  // SQLite can create a missing database file but not a missing folder.
  EXPECT_FALSE(VectorStorage::open(dir_.file("missing-folder/crawl.db").string()));
}

TEST_F(VectorStorageTest, LoadAllTakesAnOpenHandle) {
  {
    VectorStorage writer = open_store();
    add(writer, "https://a.test/", {1, 0});
  }
  auto store = VectorStorage::load_all(database());
  ASSERT_TRUE(store);
  EXPECT_EQ(store->records().size(), 1u);
}

TEST_F(VectorStorageTest, ConcurrentAddsAndQueriesKeepOneRecordPerUrl) {
  VectorStorage store = open_store();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Capturing by value gives each thread its own copy of the store, all sharing one list.
    // `mutable` is needed because captured copies are otherwise const and add_page changes the
    // store.
    threads.emplace_back([store, t]() mutable {
      for (int i = 0; i < kPerThread; ++i) {
        // Every thread writes the same URLs, so adds race on replacing each other's records.
        const std::string url = "https://a.test/" + std::to_string(i);
        EXPECT_TRUE(store.add_page(url, "t", {1, static_cast<float>(t)}, {}, {}, 1, "s1"));
        store.find_similar(std::vector<float>{1, 0}, 5);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 4 threads × 25 adds make 100 writes over 25 URLs, so 25 records must remain, whichever thread
  // wrote last. The reload checks the same for the file.
  EXPECT_EQ(store.records().size(), static_cast<std::size_t>(kPerThread));
  EXPECT_EQ(open_store().records().size(), static_cast<std::size_t>(kPerThread));
}

}  // namespace
}  // namespace tarvelin::semantic
