/* Exercises the version and release functions from C, as a host program calls them. */
#include <stdio.h>
#include <string.h>

#include "c_test.h"
#include "tarvelin_lib.h"

static void version_is_a_new_copy_each_call(void) {
  char* first = get_version();
  char* second = get_version();
  CHECK(first != NULL && second != NULL);
  CHECK(strcmp(first, "26.11.18") == 0);
  CHECK(strcmp(second, "26.11.18") == 0);
  CHECK(first != second);
  free_string(first);
  crawl_config_free_string(second);
}

static void release_ignores_null(void) {
  free_string(NULL);
  crawl_config_free_string(NULL);
}

int main(void) {
  version_is_a_new_copy_each_call();
  release_ignores_null();
  return c_test_report("c_api_version_test");
}
