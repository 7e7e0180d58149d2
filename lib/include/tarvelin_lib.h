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

/* The host's log sink: receives one log line, without a line end. The text belongs to the
 * library and is valid only during the call. Calls are serialised across the process. */
typedef void (*LoggingCallback)(const char* message);

/* Stores the process-wide logging callback; NULL removes it. Once this returns, the previous
 * callback is not running and will not be called again. */
TARVELIN_API void set_logging_callback(LoggingCallback callback);

/* Sets LOG_FILE and opens that file for appending as the log file, in place of the one open
 * before; an empty path closes the log file. Returns false for NULL, text that is not UTF-8,
 * or a file that cannot be opened (the callback then receives the reason). */
TARVELIN_API bool set_log_file(const char* path);

/* The number of analyzer categories that audit profile `profile_code` enables (0 full,
 * 1 critical, 2 core, 3 standard, 4 quick); -1 for any other code, custom (5) included. */
TARVELIN_API int32_t get_enabled_category_count(uint32_t profile_code);

#ifdef __cplusplus
}
#endif

#endif /* TARVELIN_LIB_H */
