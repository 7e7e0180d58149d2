/* A minimal check macro for the C programs that test the library's C interface. */
#ifndef TARVELIN_C_TEST_H
#define TARVELIN_C_TEST_H

#include <stdio.h>

/* Static, so a program built from one source file has its own pair of counters, starting at zero. */
static int c_test_failures = 0;
static int c_test_checks = 0;

/* Evaluates the condition once, so it may hold a call with effects. A failure does not leave the
   function. */
#define CHECK(cond)                                                         \
  do {                                                                      \
    ++c_test_checks;                                                        \
    if (!(cond)) {                                                          \
      ++c_test_failures;                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
    }                                                                       \
  } while (0)

/* The result serves as main's exit status: 0 without failures, otherwise 1. */
static int c_test_report(const char* name) {
  printf("%s: %d checks, %d failed\n", name, c_test_checks, c_test_failures);
  return c_test_failures == 0 ? 0 : 1;
}

#endif
