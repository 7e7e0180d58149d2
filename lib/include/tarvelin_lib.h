/*
 * tarvelin_lib: the C interface of the Tarvelin site-audit library.
 *
 * Text crosses this interface as NUL-terminated UTF-8. Text arguments are borrowed for the
 * duration of the call. Every text the library returns is a new allocation owned by the
 * caller, released with free_string().
 */
#ifndef TARVELIN_LIB_H
#define TARVELIN_LIB_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TARVELIN_API __attribute__((visibility("default")))
#else
#define TARVELIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Releases a text returned by the library. NULL is ignored. */
TARVELIN_API void free_string(char* text);

/* The same as free_string(). */
TARVELIN_API void crawl_config_free_string(char* text);

/* The library version, "26.11.18", as a new text on every call; release it with free_string(). */
TARVELIN_API char* get_version(void);

#ifdef __cplusplus
}
#endif

#endif /* TARVELIN_LIB_H */
