/* Exports a stored crawl through the C interface, as a host program does: output codes, the
 * options, refused arguments, the error line on the logging callback and path resolution.
 * The fixture session is written with SQLite directly. */
#define _XOPEN_SOURCE 700
#include <dirent.h>
#include <ftw.h>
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

/* Exports stored crawls in several formats and checks the files on disk, the returned paths and
   the lines sent to the log callback. The tests share one temporary folder and one database, which
   write_fixture fills before the first export. on_log keeps the latest line and a running count,
   which tests reset before they check it. The order in main matters: the last test stores a newer
   crawl without pages, which from then on is the latest one. The whole folder is removed at the
   end. */
static char folder[64];
static char db_path[128];
static char last_line[512];
static int line_count = 0;

/* Keeps the text of the latest line alone, cut to 511 characters; the count reveals whether more
   than one arrived. */
static void on_log(const char* message) {
  ++line_count;
  snprintf(last_line, sizeof last_line, "%s", message);
}

static void path_in_folder(char* out, size_t size, const char* name) {
  snprintf(out, size, "%s/%s", folder, name);
}

/* Folders count as well, since any path that stat can reach gives true. */
static int file_exists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

/* The whole file as a new text, or NULL. */
static char* read_file(const char* path) {
  FILE* file = fopen(path, "rb");
  char* text;
  long size;
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  size = ftell(file);
  fseek(file, 0, SEEK_SET);
  /* The extra zeroed byte ends the text, so the string functions can be used on it. Callers
     release it with free, not free_string, because it does not come from the library. */
  text = calloc((size_t)size + 1, 1);
  /* A short read leaves an empty text, so a content check fails instead of matching part of a
     file. */
  if (text != NULL && fread(text, 1, (size_t)size, file) != (size_t)size) text[0] = '\0';
  fclose(file);
  return text;
}

static void write_fixture(void) {
  /* Later checks depend on these values: one page, one n-gram entry, and two warnings of which
     js.x is low and security.y is critical. */
  static const char* const sql =
      "INSERT INTO crawl_metadata (crawl_session_id, start_url, start_time, app_version, "
      "crawl_config) VALUES ('s1', 'https://example.com/', '2024-05-01T10:00:00+00:00', "
      "'26.11.18', '{}');"
      "INSERT INTO pages (id, url, html_content, request_headers, response_headers, status_code, "
      "crawl_timestamp, crawl_config, app_version, crawl_session_id) VALUES (1, "
      "'https://example.com/', '', '{}', '{}', 200, '2024-05-01T10:00:01+00:00', '{}', "
      "'26.11.18', 's1');"
      "INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, created_at) VALUES (1, "
      "'complete_analysis', '{\"ngrams_1\":{\"a\":1},\"warnings\":[{\"key\":\"js.x\","
      "\"severity\":\"low\"},{\"key\":\"security.y\",\"severity\":\"critical\"}]}', 'x');";
  sqlite3* db = NULL;
  char* error = NULL;
  char* listed = list_all_crawls_ffi(db_path); /* creates the schema */
  free_string(listed);
  CHECK(sqlite3_open(db_path, &db) == SQLITE_OK);
  if (sqlite3_exec(db, sql, NULL, NULL, &error) != SQLITE_OK) {
    fprintf(stderr, "fixture SQL failed: %s\n", error != NULL ? error : "?");
    CHECK(0);
  }
  /* error is still NULL when the statements succeed, and sqlite3_free accepts that. */
  sqlite3_free(error);
  sqlite3_close(db);
}

/* Codes 0 and 10 go through generate_output with a file path. The flat CSV and HTML functions take
   a folder instead and choose the names inside it. */
static void every_code_up_to_ten_writes_its_output(void) {
  char out[160];
  char* text;
  path_in_folder(out, sizeof out, "out.json");
  CHECK(generate_output(db_path, "s1", 0, out));
  text = read_file(out);
  CHECK(text != NULL && strncmp(text, "{\n  \"pages\": [\n", 15) == 0);
  free(text);

  path_in_folder(out, sizeof out, "summary.jsonl");
  CHECK(generate_output(db_path, "s1", 10, out));
  text = read_file(out);
  /* The count of 2 covers both fixture warnings, whatever their severity. */
  CHECK(text != NULL && strstr(text, "\"warning_count\":2") != NULL);
  free(text);

  CHECK(export_to_csv_flat(db_path, folder));
  path_in_folder(out, sizeof out, "example_com_flat.csv");
  CHECK(file_exists(out));
  CHECK(export_to_html_folder(db_path, folder));
  path_in_folder(out, sizeof out, "example_com/index.html");
  text = read_file(out);
  CHECK(text != NULL && strstr(text, "pages/https___example_com_.html") != NULL);
  free(text);
  path_in_folder(out, sizeof out, "example_com/pages/https___example_com_.html");
  CHECK(file_exists(out));
  CHECK(generate_output_to_fd() == 0);
}

/* Puts an index template in a folder of its own and compares the complete exported index with it.
   The two placeholders become 1 and 0, which gives "1 page, 0 issues", so text from another
   template would show up as a difference. */
static void the_template_folder_reaches_the_html_export(void) {
  char templates[160];
  char template_file[200];
  char out[200];
  char* text;
  FILE* file;
  path_in_folder(templates, sizeof templates, "templates");
  CHECK(mkdir(templates, 0700) == 0);
  snprintf(template_file, sizeof template_file, "%s/index_file.html", templates);
  file = fopen(template_file, "wb");
  CHECK(file != NULL);
  if (file == NULL) return;
  fputs("{{ total_pages }} page, {{ top_pages[0].issues }} issues", file);
  fclose(file);
  CHECK(set_html_templates_dir(templates));
  path_in_folder(out, sizeof out, "custom");
  CHECK(generate_output(db_path, "s1", 5, out));
  path_in_folder(out, sizeof out, "custom/index.html");
  text = read_file(out);
  CHECK(text != NULL && strcmp(text, "1 page, 0 issues") == 0);
  free(text);
  CHECK(set_html_templates_dir(""));
}

/* A template that cannot be read (a link to a file of /proc that never ends and refuses reads
 * that are not whole entries) stops the export with its one error line: the read failure comes
 * back as a value, nothing is thrown past the C interface. */
static void an_unreadable_template_is_an_export_error(void) {
  char templates[160];
  char link_path[200];
  char out[200];
  path_in_folder(templates, sizeof templates, "unreadable");
  CHECK(mkdir(templates, 0700) == 0);
  snprintf(link_path, sizeof link_path, "%s/index_file.html", templates);
  CHECK(symlink("/proc/self/pagemap", link_path) == 0);
  CHECK(set_html_templates_dir(templates));
  path_in_folder(out, sizeof out, "unreadable-out");
  line_count = 0;
  /* Code 5 is the HTML export, the kind that reads the template folder. */
  CHECK(!export_crawl_by_id_ffi(db_path, "s1", 5, out));
  CHECK(line_count == 1);
  /* The 43 characters compared end just before the path, which differs from run to run. The next
     check finds the file name followed by the colon that introduces the reason. */
  CHECK(strncmp(last_line, "Export error: Could not read HTML template ", 43) == 0);
  CHECK(strstr(last_line, "index_file.html: ") != NULL);
  /* The template setting outlives this function. Later tests export HTML again and would meet the
     unreadable template without this call. */
  CHECK(set_html_templates_dir(""));
}

/* The argument between the two flags filters warnings by severity: 3 drops the low js.x, and 4
   brings it back. The flags are both 1 in the first export, which starts with a site summary and
   contains n-grams, and both 0 in the second. */
static void options_reach_the_json_lines_writer(void) {
  char out[160];
  char* text;
  path_in_folder(out, sizeof out, "options.jsonl");
  CHECK(generate_output_with_options(db_path, "s1", 1, out, 1, 3, 1));
  text = read_file(out);
  CHECK(text != NULL && strncmp(text, "{\"_record_type\":\"site_summary\"", 30) == 0);
  CHECK(text != NULL && strstr(text, "ngrams_1") != NULL && strstr(text, "js.x") == NULL);
  free(text);
  /* Above 3 means no filter. */
  CHECK(generate_output_from_latest_with_options(db_path, 1, out, 0, 4, 0));
  /* The second export used the same path, so the absence of ngrams_1 also shows that it replaced
     the file rather than adding to it. */
  text = read_file(out);
  CHECK(text != NULL && strstr(text, "js.x") != NULL && strstr(text, "ngrams_1") == NULL);
  free(text);
}

static void refused_arguments_touch_nothing(void) {
  char missing_db[160];
  /* Byte 0xff can never occur in UTF-8, which makes this text invalid as a path and as a session
     id. */
  char bad[] = {'o', (char)0xff, 0};
  path_in_folder(missing_db, sizeof missing_db, "never.db");
  CHECK(!generate_output(missing_db, "s1", 11, folder));
  /* The code is refused before the database is opened; otherwise never.db might have been created. */
  CHECK(!file_exists(missing_db));
  CHECK(!generate_output(NULL, "s1", 0, folder));
  CHECK(!generate_output(db_path, "s1", 0, bad));
  CHECK(!generate_output_from_latest(db_path, 0, NULL));
  CHECK(!export_to_json(NULL, folder));
  line_count = 0;
  /* Export by id stops at code 9, although generate_output accepts 10. Such refusals return false
     without a line on the callback. */
  CHECK(!export_crawl_by_id_ffi(db_path, "s1", 10, folder));
  CHECK(!export_crawl_by_id_ffi(db_path, NULL, 0, folder));
  CHECK(line_count == 0);
  /* Path resolution has the same upper limit and answers NULL. */
  CHECK(resolve_export_path_ffi(db_path, "s1", 10, folder) == NULL);
  CHECK(resolve_export_path_ffi(db_path, bad, 0, folder) == NULL);
  CHECK(resolve_export_path_ffi(NULL, "s1", 0, folder) == NULL);
}

/* export_to_json fails silently, while export by id sends exactly one line for an unknown session.
   The successful export with code 9 adds none, so the count stays at 1. */
static void export_by_id_reports_its_error_once(void) {
  char empty_db[160];
  path_in_folder(empty_db, sizeof empty_db, "empty.db");
  line_count = 0;
  CHECK(!export_to_json(empty_db, folder));
  CHECK(line_count == 0);
  CHECK(!export_crawl_by_id_ffi(db_path, "unknown", 0, folder));
  CHECK(line_count == 1);
  CHECK(strcmp(last_line, "Export error: No pages found for this session") == 0);
  CHECK(export_crawl_by_id_ffi(db_path, "s1", 9, folder));
  CHECK(line_count == 1);
}

static void resolved_path_names_the_export(void) {
  char expected[200];
  char* path = resolve_export_path_ffi(db_path, "s1", 2, folder);
  snprintf(expected, sizeof expected, "%s/example_com.xml", folder);
  CHECK(path != NULL && strcmp(path, expected) == 0);
  free_string(path);
  /* A name that is not an existing folder comes back as given, even though its extension does not
     fit code 0. */
  path = resolve_export_path_ffi(db_path, "s1", 0, "report.txt");
  CHECK(path != NULL && strcmp(path, "report.txt") == 0);
  free_string(path);
  /* Resolving a path must not write the file. This holds as long as no earlier test exports XML
     into the shared folder. */
  CHECK(!file_exists(expected));
}

/* The number of entries of a folder, or -1 when it cannot be read. */
static int entries_in(const char* path) {
  DIR* dir = opendir(path);
  struct dirent* entry;
  int count = 0;
  if (dir == NULL) return -1;
  while ((entry = readdir(dir)) != NULL) {
    /* readdir also lists the folder itself and its parent; leaving them out makes an empty folder
       count as 0. */
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) ++count;
  }
  closedir(dir);
  return count;
}

/* Holds an output: a file with bytes, or a folder with entries. */
static int holds_output(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return 0;
  /* An unreadable folder gives -1 from entries_in and so counts as holding nothing. */
  return S_ISDIR(info.st_mode) ? entries_in(path) > 0 : info.st_size > 0;
}

/* Two exports of each kind into one folder name what they wrote. The HTML folder's plain name
 * is taken the second time, so the second export writes and names a folder with a time suffix;
 * every other kind writes the same file or folder again. */
static void an_export_names_the_path_it_wrote(void) {
  char sub[160];
  char index[240];
  char* first;
  char* second;
  uint32_t code;
  /* The fixture has no vector row until now. One is added for s1 before the loop, where every code
     from 0 to 9 must produce output that is not empty. */
  run_sql(db_path,
          "INSERT INTO page_vectors (url, title, vector, word_count, crawl_session_id, ngrams_2, "
          "ngrams_3, created_at) VALUES ('https://example.com/', 'Home', '[1.0,0.0]', 10, 's1', "
          "'{}', '{}', 'x')");
  for (code = 0; code <= 9; ++code) {
    char name[32];
    snprintf(name, sizeof name, "named-%u", (unsigned)code);
    /* Each code gets its own folder, so exports of different kinds cannot collide and the entry
       count below covers one kind. */
    path_in_folder(sub, sizeof sub, name);
    CHECK(mkdir(sub, 0700) == 0);
    first = export_crawl_by_id_path_ffi(db_path, "s1", code, sub);
    second = export_crawl_by_id_path_ffi(db_path, "s1", code, sub);
    CHECK(first != NULL && second != NULL);
    /* One of the two may still hold a path, so both are released. The last callback line is
       printed because it can carry the reason for the failure. */
    if (first == NULL || second == NULL) {
      fprintf(stderr, "code %u: %s\n", (unsigned)code, last_line);
      free_string(first);
      free_string(second);
      continue;
    }
    /* Checking for the slash after the prefix proves that the path lies inside the folder, and not
       beside it under a longer name. */
    CHECK(strncmp(first, sub, strlen(sub)) == 0 && first[strlen(sub)] == '/');
    CHECK(holds_output(first));
    CHECK(holds_output(second));
    if (code == 5) {
      /* The second name must be the first one plus an underscore and a suffix, for example
         example_com followed by example_com_ and more. */
      CHECK(strncmp(second, first, strlen(first)) == 0 && second[strlen(first)] == '_');
      snprintf(index, sizeof index, "%s/index.html", second);
      CHECK(file_exists(index));
      CHECK(entries_in(sub) == 2);
    } else {
      CHECK(strcmp(first, second) == 0);
    }
    free_string(first);
    free_string(second);
  }
  /* A file path is written and named as given. */
  path_in_folder(sub, sizeof sub, "given.txt");
  check_text(export_crawl_by_id_path_ffi(db_path, "s1", 2, sub), sub);
  CHECK(holds_output(sub));
  line_count = 0;
  CHECK(export_crawl_by_id_path_ffi(db_path, "s1", 10, folder) == NULL);
  CHECK(export_crawl_by_id_path_ffi(NULL, "s1", 0, folder) == NULL);
  CHECK(line_count == 0);
}

/* A crawl that reached no page, with only the field data of its origin stored (a finding on the
 * whole site, not a page), beside the crawl that stored pages: its export fails with the reason
 * on the callback and writes nothing. */
static void a_crawl_that_stored_no_page_exports_nothing(void) {
  char sub[160];
  uint32_t code;
  /* The failed session does own a row in pages, but with status 0 and the field_vitals
     configuration, and the export must not take it for a page. It starts a month after s1, which
     makes it the latest crawl. */
  run_sql(db_path,
          "INSERT INTO crawl_metadata (crawl_session_id, start_url, start_time, end_time, "
          "total_pages, app_version, crawl_config) VALUES ('failed', 'https://down.example/', "
          "'2024-06-01T10:00:00+00:00', '2024-06-01T10:00:01+00:00', 0, '26.11.18', '{}');"
          "INSERT INTO pages (id, url, html_content, request_headers, response_headers, "
          "status_code, crawl_timestamp, crawl_config, app_version, crawl_session_id) VALUES (2, "
          "'https://down.example/', '', '{}', '{}', 0, '2024-06-01T10:00:01+00:00', "
          "'{\"field_vitals\":true}', '26.11.18', 'failed');"
          "INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, created_at) VALUES "
          "(2, 'field_vitals', '{\"scope\":\"origin\",\"lcp_ms\":2100.0}', 'x');");
  path_in_folder(sub, sizeof sub, "failed-out");
  CHECK(mkdir(sub, 0700) == 0);
  for (code = 0; code <= 9; ++code) {
    line_count = 0;
    CHECK(export_crawl_by_id_path_ffi(db_path, "failed", code, sub) == NULL);
    CHECK(!export_crawl_by_id_ffi(db_path, "failed", code, sub));
    /* Two failing calls, one line each. The count also proves that last_line was written in this
       round and is not left over from the previous code. */
    CHECK(line_count == 2);
    CHECK(strcmp(last_line, "Export error: No pages found for this session") == 0);
  }
  CHECK(entries_in(sub) == 0);
  /* The latest crawl is now the failed one, so this must fail too and not fall back to the pages
     of s1. */
  CHECK(!generate_output_from_latest(db_path, 0, sub));
  CHECK(entries_in(sub) == 0);
}

static int remove_entry(const char* path, const struct stat* info, int flag, struct FTW* ftw) {
  (void)info;
  (void)flag;
  (void)ftw;
  /* nftw stops at the first nonzero result, so a failed removal ends the cleanup. */
  return remove(path);
}

int main(void) {
  strcpy(folder, "/tmp/tarvelin-c-outputs-XXXXXX");
  if (mkdtemp(folder) == NULL) {
    perror("mkdtemp");
    return 1;
  }
  path_in_folder(db_path, sizeof db_path, "crawl.db");
  /* Installed before the fixture is built, so that every later export has the callback in place. */
  set_logging_callback(on_log);
  write_fixture();
  every_code_up_to_ten_writes_its_output();
  options_reach_the_json_lines_writer();
  the_template_folder_reaches_the_html_export();
  an_unreadable_template_is_an_export_error();
  refused_arguments_touch_nothing();
  export_by_id_reports_its_error_once();
  resolved_path_names_the_export();
  an_export_names_the_path_it_wrote();
  a_crawl_that_stored_no_page_exports_nothing();
  set_logging_callback(NULL);
  /* FTW_DEPTH visits contents before their folder, so remove meets folders that are already empty.
     FTW_PHYS does not follow links, so the template link into /proc is removed itself and its
     target is left alone. */
  nftw(folder, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  return c_test_report("c_api_outputs_test");
}
