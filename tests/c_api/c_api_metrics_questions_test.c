/* Asks questions about a stored crawl through the C interface, as a host program does. The
 * fixture database is written with SQLite directly. */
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

/* Asks natural-language questions about a small SQLite crawl and compares each JSON answer as a
   whole text, so key order, null fields and number digits all count. The folder and database path
   are shared by the tests, so main fills them and creates the tables before the first question.
   The tests then cover answers, failure objects, a directive and refused arguments, and main
   deletes the database and its folder at the end. */
static char folder[64];
static char db_path[128];

/* Session s1 has three pages with status 200, 410 and 200, so the count of those at 400 or above
   is 1. The first function returns no "explain" object; the second does when its last argument is
   7, which shows that the flag need not be exactly 1. */
static void answers_a_count_with_and_without_explain(void) {
  check_text(query_crawl_metrics_nl_ffi(db_path, "s1", "How many broken pages?"),
             "{\"context\":{\"applied\":[],\"enabled\":false},\"filters\":{\"compare_topics\":null,"
             "\"crawl_domain\":null,\"min_ttfb_ms\":null,\"top_n\":null,\"topic_exclude\":null,"
             "\"topic_include\":null},\"metric\":\"broken_or_error_pages\",\"page_filter\":null,"
             "\"query\":\"How many broken pages?\",\"retrieval\":null,\"sql\":\"SELECT COUNT(*) "
             "FROM pages p WHERE p.crawl_session_id = ?1 AND coalesce(p.crawl_config, '') NOT IN "
             "('{\\\"ai_readiness\\\":true}', '{\\\"field_vitals\\\":true}') AND p.status_code >= "
             "400\",\"value\":1}");
  /* The page_vectors table has no vector column here, and the expected answer reports the lexical
     fallback. Of its two rows, Home and Pricing, the topic "pricing" selects the second. The long
     decimals are single-precision values widened to double: 0.55 becomes 0.550000011920929. */
  check_text(
      query_crawl_metrics_nl_ffi_with_options(db_path, "s1", "pages about pricing", 7),
      "{\"context\":{\"applied\":[],\"enabled\":false},\"explain\":{\"chosen_query_plan\":{"
      "\"metric\":\"topic_pages\",\"sql\":\"SELECT url, title FROM page_vectors\"},"
      "\"detected_intent\":\"unknown\",\"extracted_slots\":{\"compare_topics\":null,"
      "\"crawl_domain\":null,\"min_ttfb_ms\":null,\"page_filter\":null,\"top_n\":null,"
      "\"topic_exclude\":null,\"topic_include\":\"pricing\"},\"fallback_path_used\":true,"
      "\"filters_applied\":[\"topic_include\"],\"retrieval\":{\"fallback_reason\":"
      "\"vector_unavailable_or_sparse_using_lexical_fallback\",\"fallback_used\":true,"
      "\"match_threshold\":0.550000011920929,\"rerank_bonus\":0.07999999821186066,\"strategy\":"
      "\"hybrid_lexical_vector\",\"vector_threshold\":0.6000000238418579}},\"filters\":{"
      "\"compare_topics\":null,\"crawl_domain\":null,\"min_ttfb_ms\":null,\"top_n\":null,"
      "\"topic_exclude\":null,\"topic_include\":\"pricing\"},\"metric\":\"topic_pages\","
      "\"page_filter\":null,\"query\":\"pages about pricing\",\"retrieval\":{\"fallback_reason\":"
      "\"vector_unavailable_or_sparse_using_lexical_fallback\",\"fallback_used\":true,"
      "\"match_threshold\":0.550000011920929,\"rerank_bonus\":0.07999999821186066,\"strategy\":"
      "\"hybrid_lexical_vector\",\"vector_threshold\":0.6000000238418579},\"sql\":\"SELECT url, "
      "title FROM page_vectors\",\"value\":[{\"title\":\"Pricing\",\"url\":"
      "\"https://a.test/pricing\"}]}");
}

static void failures_become_the_failure_object(void) {
  char missing[160];
  /* The folder exists but none.db is never created, so the expected answer also shows that a
     question does not create a missing database. */
  snprintf(missing, sizeof missing, "%s/none.db", folder);
  /* The quotes in the question must come back escaped inside the "query" field. */
  check_text(query_crawl_metrics_nl_ffi(missing, "s1", "how many \"pages\""),
             "{\"error\":true,\"message\":\"unable to open database file\",\"query\":"
             "\"how many \\\"pages\\\"\"}");
  /* A page row without a session cannot be grouped under a session id. */
  check_text(query_crawl_metrics_nl_ffi(db_path, "s1", "page count trend"),
             "{\"error\":true,\"message\":\"column 0 (crawl_session_id): holds NULL where TEXT "
             "is required\",\"query\":\"page count trend\"}");
}

/* The path cannot be opened, yet the answer reports success, so the directive is handled without
   the database. It uses its own session id, "c-api", which keeps context memory off for s1, whose
   expected answers say "enabled":false. */
static void directives_need_no_database(void) {
  check_text(
      query_crawl_metrics_nl_ffi("/nonexistent/dir/crawl.db", "c-api", "turn on context memory"),
      "{\"context\":{\"applied\":[],\"directive\":\"enable\",\"enabled\":true},\"metric\":"
      "\"context_control\",\"query\":\"turn on context memory\",\"value\":{\"note\":"
      "\"Session context memory enabled for this session.\",\"ok\":true}}");
}

/* Each text argument is refused in turn, first as NULL and then as invalid UTF-8: a stray 0xff
   byte, a lead byte with nothing after it, and a three-byte sequence cut after two bytes. The
   result is NULL here, not the failure object that a missing database gives. */
static void refused_arguments_give_null(void) {
  CHECK(query_crawl_metrics_nl_ffi(NULL, "s1", "how many pages") == NULL);
  CHECK(query_crawl_metrics_nl_ffi(db_path, NULL, "how many pages") == NULL);
  CHECK(query_crawl_metrics_nl_ffi(db_path, "s1", NULL) == NULL);
  CHECK(query_crawl_metrics_nl_ffi_with_options(db_path, "s1", "how many \xff pages", 1) == NULL);
  CHECK(query_crawl_metrics_nl_ffi_with_options(db_path, "s\xc3", "how many pages", 0) == NULL);
  CHECK(query_crawl_metrics_nl_ffi_with_options("\xe2\x82", "s1", "how many pages", 0) == NULL);
}

int main(void) {
  /* mkdtemp replaces the XXXXXX in place, so the template is copied into a writable array. */
  strcpy(folder, "/tmp/tarvelin-c-api-XXXXXX");
  if (mkdtemp(folder) == NULL) {
    perror("mkdtemp");
    return 1;
  }
  snprintf(db_path, sizeof db_path, "%s/crawl.db", folder);
  /* Page 4 has a NULL session on purpose: it stays out of the s1 count, but makes the trend
     question fail. */
  run_sql(db_path,
          "CREATE TABLE pages (id INTEGER PRIMARY KEY, url TEXT, status_code INTEGER, "
          "crawl_session_id TEXT, crawl_config TEXT);"
          "CREATE TABLE page_vectors (id INTEGER PRIMARY KEY, url TEXT, title TEXT, "
          "crawl_session_id TEXT);"
          "CREATE TABLE analyzer_outputs (page_id INTEGER, output_data TEXT);"
          "INSERT INTO pages VALUES (1, 'https://a.test/', 200, 's1', '{}'),"
          " (2, 'https://a.test/gone', 410, 's1', '{}'), (3, 'https://a.test/pricing', 200, 's1',"
          " '{}'), (4, 'https://a.test/orphan', 200, NULL, '{}');"
          "INSERT INTO page_vectors VALUES (1, 'https://a.test/', 'Home', 's1'),"
          " (2, 'https://a.test/pricing', 'Pricing', 's1');");
  answers_a_count_with_and_without_explain();
  failures_become_the_failure_object();
  directives_need_no_database();
  refused_arguments_give_null();
  /* The database file goes first, since rmdir removes just an empty folder. */
  unlink(db_path);
  rmdir(folder);
  return c_test_report("c_api_metrics_questions_test");
}
