/* Lists and deletes stored crawls through the C interface, as a host program does. Fixture
 * sessions are written with SQLite directly. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "c_test.h"
#include "tarvelin_lib.h"

/* After the two above: it uses CHECK and free_string. */
#include "c_fixture_db.h"

/* Shared by each case through path_in_folder and emptied by remove_folder. It is a writable array
   because mkdtemp rewrites it in place; the 26-character template and its terminator fit well
   within 64. */
static char folder[64];

/* Writes folder, a slash and the name into `out`. snprintf would cut a longer result short without
   a word, so buffers need headroom: the longest name here, no/such/folder/crawl.db, takes 51 bytes
   of 128 with the terminator. */
static void path_in_folder(char* out, size_t size, const char* name) {
  snprintf(out, size, "%s/%s", folder, name);
}

/* A failed stat of whatever cause counts as absent, and a folder counts as present. */
static int file_exists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

/* Reads the first column of the first row. The count starts at -1, so SQL that fails to prepare or
   gives no row cannot match an expected count, not even 0. */
static long long count_rows(const char* path, const char* sql) {
  sqlite3* db = NULL;
  sqlite3_stmt* stmt = NULL;
  long long count = -1;
  CHECK(sqlite3_open(path, &db) == SQLITE_OK);
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, NULL) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    count = sqlite3_column_int64(stmt, 0);
  }
  /* The statement goes before the connection: sqlite3_close refuses to close while a statement is
     still open. Finalizing NULL does nothing, which covers a failed prepare. */
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return count;
}

static void missing_file_becomes_an_empty_crawl_database(void) {
  char path[128];
  path_in_folder(path, sizeof path, "new.db");
  check_text(list_all_crawls_ffi(path), "[]");
  /* Listing alone creates the database; no separate call sets it up. */
  CHECK(file_exists(path));
  /* Seven names are asked for and seven must be found. A further table would not disturb the
     count, while a renamed or dropped one would. */
  CHECK(count_rows(path, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                         "('crawl_metadata','pages','analyzer_outputs','page_vectors',"
                         "'segments','serp_analysis','jobs')") == 7);
}

static void empty_file_lists_no_crawls(void) {
  char path[128];
  FILE* file;
  path_in_folder(path, sizeof path, "empty.db");
  /* Leaves a file of zero bytes, which SQLite opens as a database without tables. */
  file = fopen(path, "wb");
  CHECK(file != NULL);
  if (file != NULL) fclose(file);
  check_text(list_all_crawls_ffi(path), "[]");
  CHECK(delete_crawl_session_ffi(path, "1700000000-abcdef"));
}

static void two_sessions_list_newest_first_and_delete_one(void) {
  char path[128];
  path_in_folder(path, sizeof path, "two.db");
  /* This call creates the tables that the inserts below rely on; without it run_sql would fail on
     a missing table. */
  check_text(list_all_crawls_ffi(path), "[]");
  /* The crawl_metadata inserts name no columns, so their eight values depend on the table's column
     order. The second session has a NULL end time and a total of 0. Its config holds a backslash
     followed by t, which SQLite stores unchanged and the listing must escape again as two
     backslashes. */
  run_sql(path,
          "INSERT INTO crawl_metadata VALUES (1, '1700000000-aaaaaa', 'https://old.example/',"
          " '2023-11-14T22:13:20+00:00', '2023-11-14T22:20:00.5+00:00', 2, '26.11.18',"
          " '{\"max_pages\":2}');"
          "INSERT INTO crawl_metadata VALUES (2, '1700000100-bbbbbb', 'https://new.example/\xc3\xa9',"
          " '2023-11-14T22:15:00+00:00', NULL, 0, '26.11.18', '{\"note\":\"tab\\there\"}');"
          "INSERT INTO pages (id, url, html_content, request_headers, response_headers,"
          " status_code, crawl_timestamp, crawl_config, app_version, crawl_session_id) VALUES"
          " (1, 'https://old.example/', '', '{}', '{}', 200, 't', '{}', 'v', '1700000000-aaaaaa'),"
          " (2, 'https://new.example/', '', '{}', '{}', 200, 't', '{}', 'v', '1700000100-bbbbbb');"
          "INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, created_at) VALUES"
          " (1, 'warnings', '[]', 't'), (2, 'warnings', '[]', 't');");

  /* The unfinished crawl gives the one page it stored; the finished one keeps its recorded
   * total of 2, though it holds one page. */
  check_text(list_all_crawls_ffi(path),
             "[{\"id\":2,\"crawl_session_id\":\"1700000100-bbbbbb\","
             "\"start_url\":\"https://new.example/\xc3\xa9\","
             "\"start_time\":\"2023-11-14T22:15:00+00:00\",\"end_time\":null,\"total_pages\":1,"
             "\"app_version\":\"26.11.18\",\"crawl_config\":\"{\\\"note\\\":\\\"tab\\\\there\\\"}\"},"
             "{\"id\":1,\"crawl_session_id\":\"1700000000-aaaaaa\","
             "\"start_url\":\"https://old.example/\",\"start_time\":\"2023-11-14T22:13:20+00:00\","
             "\"end_time\":\"2023-11-14T22:20:00.5+00:00\",\"total_pages\":2,"
             "\"app_version\":\"26.11.18\",\"crawl_config\":\"{\\\"max_pages\\\":2}\"}]");

  /* Deleting a session takes its page and that page's analyzer output along: both tables go from
     two rows to one. */
  CHECK(delete_crawl_session_ffi(path, "1700000100-bbbbbb"));
  CHECK(count_rows(path, "SELECT count(*) FROM pages") == 1);
  CHECK(count_rows(path, "SELECT count(*) FROM analyzer_outputs") == 1);
  check_text(list_all_crawls_ffi(path),
             "[{\"id\":1,\"crawl_session_id\":\"1700000000-aaaaaa\","
             "\"start_url\":\"https://old.example/\",\"start_time\":\"2023-11-14T22:13:20+00:00\","
             "\"end_time\":\"2023-11-14T22:20:00.5+00:00\",\"total_pages\":2,"
             "\"app_version\":\"26.11.18\",\"crawl_config\":\"{\\\"max_pages\\\":2}\"}]");

  /* An id that names nothing, or one already deleted, is still a success. */
  CHECK(delete_crawl_session_ffi(path, "1700000100-bbbbbb"));
  CHECK(delete_crawl_session_ffi(path, "no-such-session"));
  /* The surviving session's page is still there after the two deletes that matched nothing. */
  CHECK(count_rows(path, "SELECT count(*) FROM pages") == 1);
}

static void refused_arguments_have_no_effect(void) {
  char path[128];
  char bad_path[128];
  path_in_folder(path, sizeof path, "args.db");
  /* The byte 0xff cannot occur in UTF-8, so this path is refused as text before a file is made. */
  path_in_folder(bad_path, sizeof bad_path, "bad\xff.db");

  CHECK(list_all_crawls_ffi(NULL) == NULL);
  CHECK(list_all_crawls_ffi(bad_path) == NULL);
  CHECK(!file_exists(bad_path));
  CHECK(!delete_crawl_session_ffi(NULL, "s"));
  CHECK(!delete_crawl_session_ffi(path, NULL));
  CHECK(!delete_crawl_session_ffi(bad_path, "s"));
  /* 0xc3 opens a two-byte UTF-8 sequence that never ends, so the id is refused although the path
     is good. The check below shows that the database was not even created. */
  CHECK(!delete_crawl_session_ffi(path, "s\xc3"));
  CHECK(!file_exists(path));
  CHECK(!file_exists(bad_path));
}

static void files_that_are_not_crawl_databases_fail(void) {
  char path[128];
  char missing_folder[128];
  FILE* file;
  path_in_folder(path, sizeof path, "garbage.db");
  /* SQLite can create a database file but not the folders above it, so opening this path fails. */
  path_in_folder(missing_folder, sizeof missing_folder, "no/such/folder/crawl.db");
  file = fopen(path, "wb");
  CHECK(file != NULL);
  if (file != NULL) {
    /* SQLite compares the start of a file with its own header string. This text differs there,
       whereas the empty file of the earlier case passes as a new database. */
    fputs("this is not a database, just some text that is long enough to have a header", file);
    fclose(file);
  }
  /* NULL, not "[]", lets the host tell a failure from a database without crawls. */
  CHECK(list_all_crawls_ffi(path) == NULL);
  CHECK(!delete_crawl_session_ffi(path, "s"));
  CHECK(list_all_crawls_ffi(missing_folder) == NULL);
  CHECK(!delete_crawl_session_ffi(missing_folder, "s"));
}

/* rmdir removes only an empty folder, so a case that creates another database must add its name
   here. The suffixes cover the side files SQLite may leave next to a database; unlink simply fails
   for those that do not exist. */
static void remove_folder(void) {
  static const char* const names[] = {"new.db", "empty.db", "two.db", "args.db", "garbage.db"};
  static const char* const suffixes[] = {"", "-wal", "-shm", "-journal"};
  char path[160];
  size_t i, j;
  for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
    for (j = 0; j < sizeof suffixes / sizeof suffixes[0]; ++j) {
      snprintf(path, sizeof path, "%s/%s%s", folder, names[i], suffixes[j]);
      unlink(path);
    }
  }
  rmdir(folder);
}

int main(void) {
  strcpy(folder, "/tmp/tarvelin-c-api-XXXXXX");
  if (mkdtemp(folder) == NULL) {
    perror("mkdtemp");
    return 1;
  }
  missing_file_becomes_an_empty_crawl_database();
  empty_file_lists_no_crawls();
  two_sessions_list_newest_first_and_delete_one();
  refused_arguments_have_no_effect();
  files_that_are_not_crawl_databases_fail();
  /* Reached after failed checks too, since CHECK records a failure and carries on. */
  remove_folder();
  return c_test_report("c_api_stored_crawls_test");
}
