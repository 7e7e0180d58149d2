/* Builds, fills, reads back and frees a crawl configuration from C, as a host program does. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "c_test.h"
#include "tarvelin_lib.h"

/* Compares a returned text with the expected one and releases it. */
static int text_is(char* text, const char* expected) {
  /* The comparison is finished before free_string runs, because the text must not be read after
     its release. A NULL text gives 0 without reaching strcmp. */
  int same = text != NULL && strcmp(text, expected) == 0;
  free_string(text);
  return same;
}

/* Locale and concurrency are set globally before the configuration exists, and the first checks
   expect crawl_config_new to have taken over "es" and 4, so those two setters must stay ahead of
   it. */
static void host_builds_a_configuration(void) {
  clear_all_config();
  CHECK(set_locale("es"));
  set_concurrent_requests(4);

  CrawlConfig* config = crawl_config_new("https://example.com/");
  CHECK(config != NULL);
  /* Without this return, the calls below would run on a null configuration. */
  if (config == NULL) return;
  CHECK(text_is(crawl_config_get_locale(config), "es"));
  CHECK(crawl_config_get_concurrent_requests(config) == 4);

  /* The page limit is passed by address and read back through a pointer, so the getter can answer
     NULL, as it does for a null configuration. */
  uint64_t limit = 250;
  crawl_config_set_max_pages(config, &limit);
  crawl_config_set_rate_limit(config, 0);
  crawl_config_set_user_agent(config, "host-agent/1.0");
  crawl_config_set_audit_profile(config, "quick");
  crawl_config_set_device(config, "desktop");
  crawl_config_set_use_openai(config, 1);
  crawl_config_set_openai_api_key(config, "sk-test");
  crawl_config_set_openai_model(config, "gpt-test");
  crawl_config_set_db_path(config, "/tmp/tarvelin-c-api/crawl.db");
  crawl_config_add_segment(config, "blog", "/blog/");

  const uint64_t* stored = crawl_config_get_max_pages(config);
  CHECK(stored != NULL && *stored == 250);
  CHECK(crawl_config_get_rate_limit(config) == 0);
  CHECK(text_is(crawl_config_get_user_agent(config), "host-agent/1.0"));
  CHECK(text_is(crawl_config_get_audit_profile(config), "quick"));
  CHECK(text_is(crawl_config_get_device(config), "desktop"));
  CHECK(crawl_config_get_use_openai(config) == 1);
  CHECK(text_is(crawl_config_get_openai_model(config), "gpt-test"));
  CHECK(text_is(crawl_config_get_db_path(config), "/tmp/tarvelin-c-api/crawl.db"));
  CHECK(crawl_config_get_segment_count(config) == 1);

  /* NULL removes the path stored above, and the getter then returns NULL instead of an empty text. */
  crawl_config_set_db_path(config, NULL);
  CHECK(crawl_config_get_db_path(config) == NULL);

  crawl_free(config);
  clear_all_config();
}

static void refused_arguments(void) {
  CHECK(crawl_config_new(NULL) == NULL);
  CHECK(crawl_config_get_url(NULL) == NULL);
  CHECK(crawl_config_get_max_pages(NULL) == NULL);
  CHECK(!set_db_path(NULL));
  CHECK(!set_audit_profile(6));
  /* There is no result to check here: the call passes by returning. */
  crawl_free(NULL);
}

int main(void) {
  host_builds_a_configuration();
  refused_arguments();
  return c_test_report("c_api_config_test");
}
