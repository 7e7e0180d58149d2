/* Exercises get_enabled_category_count from C, as a host program calls it. */
#include <stdint.h>

#include "c_test.h"
#include "tarvelin_lib.h"

static void counts_for_every_profile_code(void) {
  CHECK(get_enabled_category_count(0) == 21); /* full */
  CHECK(get_enabled_category_count(1) == 3);  /* critical */
  CHECK(get_enabled_category_count(2) == 7);  /* core */
  CHECK(get_enabled_category_count(3) == 10); /* standard */
  CHECK(get_enabled_category_count(4) == 7);  /* quick */
}

static void custom_and_unknown_codes_are_refused(void) {
  CHECK(get_enabled_category_count(5) == -1);
  CHECK(get_enabled_category_count(6) == -1);
  CHECK(get_enabled_category_count(UINT32_MAX) == -1);
}

int main(void) {
  counts_for_every_profile_code();
  custom_and_unknown_codes_are_refused();
  return c_test_report("c_api_profile_test");
}
