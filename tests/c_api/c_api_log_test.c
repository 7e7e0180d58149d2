/* Exercises the logging exports from C, as a host program calls them. */
#define _XOPEN_SOURCE 700

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "c_test.h"
#include "tarvelin_lib.h"

/* Calls set_log_file with refused, usable and failing paths, and checks its result, the LOG_FILE
   variable and the lines sent to the callback. The callback stores lines in g_received, and tests
   that check the count set it to zero first. The temporary folder must exist before the tests that
   build paths in it, and must be empty again for the final rmdir. */
static char g_received[8][512];
static int g_received_count = 0;

static void record_line(const char* message) {
  if (g_received_count < 8) {
    snprintf(g_received[g_received_count], sizeof g_received[0], "%s", message);
  }
  /* Counting goes on after the eight slots are full, so surplus lines still show in the count. */
  ++g_received_count;
}

static char g_dir[64];

static void make_temp_dir(void) {
  snprintf(g_dir, sizeof g_dir, "/tmp/tarvelin-c-log-XXXXXX");
  CHECK(mkdtemp(g_dir) != NULL);
}

static void null_and_invalid_paths_change_nothing(void) {
  /* Unset first, so that the NULL check below proves the refused paths did not set it. */
  unsetenv("LOG_FILE");
  set_logging_callback(record_line);
  g_received_count = 0;
  CHECK(!set_log_file(NULL));
  CHECK(!set_log_file("bad-\xff-name.log"));
  CHECK(getenv("LOG_FILE") == NULL);
  CHECK(g_received_count == 0);
  set_logging_callback(NULL);
}

static void opening_a_file_sets_the_variable_and_creates_it(void) {
  char path[128];
  struct stat info;
  snprintf(path, sizeof path, "%s/run.log", g_dir);
  CHECK(set_log_file(path));
  CHECK(getenv("LOG_FILE") != NULL && strcmp(getenv("LOG_FILE"), path) == 0);
  CHECK(stat(path, &info) == 0 && S_ISREG(info.st_mode));
  CHECK(set_log_file(""));
  CHECK(getenv("LOG_FILE") == NULL);
  /* Clearing the variable leaves the file on disk, and rmdir in main needs an empty folder. */
  unlink(path);
}

static void failure_is_reported_to_the_callback_alone(void) {
  char path[128];
  char expected[256];
  snprintf(path, sizeof path, "%s/missing/run.log", g_dir);
  snprintf(expected, sizeof expected,
           "Could not open log file %s: No such file or directory (os error 2)", path);
  set_logging_callback(record_line);
  g_received_count = 0;
  CHECK(!set_log_file(path));
  CHECK(g_received_count == 1 && strcmp(g_received[0], expected) == 0);
  /* The variable holds the new path even though the file could not be opened. */
  CHECK(getenv("LOG_FILE") != NULL && strcmp(getenv("LOG_FILE"), path) == 0);

  /* With no callback the same failure still returns false, but the count stays at 1. */
  set_logging_callback(NULL);
  CHECK(!set_log_file(path));
  CHECK(g_received_count == 1);
  CHECK(set_log_file(""));
}

int main(void) {
  make_temp_dir();
  null_and_invalid_paths_change_nothing();
  opening_a_file_sets_the_variable_and_creates_it();
  failure_is_reported_to_the_callback_alone();
  rmdir(g_dir);
  return c_test_report("c_api_log_test");
}
