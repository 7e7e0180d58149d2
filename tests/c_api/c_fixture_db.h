/* Shared by the C programs that write fixture databases with SQLite and check the texts the
 * library returns. Include after c_test.h and tarvelin_lib.h. */
#ifndef TARVELIN_C_FIXTURE_DB_H
#define TARVELIN_C_FIXTURE_DB_H

#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

/* Runs fixture SQL that must succeed. */
static void run_sql(const char* path, const char* sql) {
  sqlite3* db = NULL;
  char* error = NULL;
  CHECK(sqlite3_open(path, &db) == SQLITE_OK);
  if (sqlite3_exec(db, sql, NULL, NULL, &error) != SQLITE_OK) {
    fprintf(stderr, "fixture SQL failed: %s\n", error != NULL ? error : "?");
    CHECK(0);
  }
  sqlite3_free(error);
  sqlite3_close(db);
}

/* Checks a returned text against `expected` and releases it. */
static void check_text(char* text, const char* expected) {
  CHECK(text != NULL);
  if (text == NULL) return;
  if (strcmp(text, expected) != 0) fprintf(stderr, "got:      %s\nexpected: %s\n", text, expected);
  CHECK(strcmp(text, expected) == 0);
  free_string(text);
}

#endif
