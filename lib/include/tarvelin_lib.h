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

/* ---- Crawl configuration ----
 * A CrawlConfig belongs to the caller from crawl_config_new() until crawl_free(). NULL for the
 * record makes every function a no-op (getters return NULL or 0). Text getters return a new
 * copy, released with free_string(). A text argument that is not UTF-8 changes nothing. */
typedef struct CrawlConfig CrawlConfig;

/* A new configuration for the start URL, its defaults taken from the process settings; also
 * installs (or clears) the report template folder from HTML_TEMPLATES_DIR. NULL when url is
 * NULL or not UTF-8. Release it with crawl_free(). */
TARVELIN_API CrawlConfig* crawl_config_new(const char* url);

/* Releases the configuration and everything it owns. NULL is ignored. */
TARVELIN_API void crawl_free(CrawlConfig* config);

/* Text fields; each returns a new text, released with free_string(). */
TARVELIN_API char* crawl_config_get_url(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_locale(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_user_agent(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_device(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_audit_profile(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_anthropic_model(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_deepseek_model(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_openai_model(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_gemini_model(const CrawlConfig* config);

/* Optional text fields; each returns a new text (free_string()), or NULL when absent. */
TARVELIN_API char* crawl_config_get_log_file(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_db_path(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_html_templates_dir(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_semantic_query(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_anthropic_prompt_file(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_deepseek_prompt_file(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_openai_prompt_file(const CrawlConfig* config);
TARVELIN_API char* crawl_config_get_gemini_prompt_file(const CrawlConfig* config);

/* Flags: 1 set, 0 not set. */
TARVELIN_API int crawl_config_get_spa(const CrawlConfig* config);
TARVELIN_API int crawl_config_get_is_sitemap(const CrawlConfig* config);
TARVELIN_API int crawl_config_get_disable_external_links(const CrawlConfig* config);
TARVELIN_API int crawl_config_get_ignore_robots(const CrawlConfig* config);
TARVELIN_API int crawl_config_get_use_anthropic(const CrawlConfig* config);
TARVELIN_API int crawl_config_get_use_deepseek(const CrawlConfig* config);
TARVELIN_API int crawl_config_get_use_openai(const CrawlConfig* config);
TARVELIN_API int crawl_config_get_use_gemini(const CrawlConfig* config);
TARVELIN_API int crawl_config_get_enable_semantic_analysis(const CrawlConfig* config);
TARVELIN_API int crawl_config_get_enable_force_directed_graph(const CrawlConfig* config);
TARVELIN_API int crawl_config_get_enable_tree_graph(const CrawlConfig* config);
TARVELIN_API int crawl_config_get_enable_word_cloud(const CrawlConfig* config);

/* Counts; the 32-bit getters return the low 32 bits of the stored value. */
TARVELIN_API uint32_t crawl_config_get_concurrent_requests(const CrawlConfig* config);
TARVELIN_API uint32_t crawl_config_get_query_limit(const CrawlConfig* config);
TARVELIN_API uint64_t crawl_config_get_rate_limit(const CrawlConfig* config);
TARVELIN_API uint32_t crawl_config_get_segment_count(const CrawlConfig* config);

/* The page limit, or NULL when there is none. The value lives inside the configuration: the
 * caller must not free it; it stays valid until the next crawl_config_set_max_pages() or
 * crawl_free() on this configuration. */
TARVELIN_API const uint64_t* crawl_config_get_max_pages(const CrawlConfig* config);

/* Text fields; a NULL text changes nothing; an empty text is stored as it is. */
TARVELIN_API void crawl_config_set_locale(CrawlConfig* config, const char* locale);
TARVELIN_API void crawl_config_set_user_agent(CrawlConfig* config, const char* user_agent);
TARVELIN_API void crawl_config_set_device(CrawlConfig* config, const char* device);
TARVELIN_API void crawl_config_set_audit_profile(CrawlConfig* config, const char* profile);
TARVELIN_API void crawl_config_set_anthropic_model(CrawlConfig* config, const char* model);
TARVELIN_API void crawl_config_set_deepseek_model(CrawlConfig* config, const char* model);
TARVELIN_API void crawl_config_set_openai_model(CrawlConfig* config, const char* model);
TARVELIN_API void crawl_config_set_gemini_model(CrawlConfig* config, const char* model);

/* Optional text fields; a NULL text makes the field absent. API keys are write-only. */
TARVELIN_API void crawl_config_set_log_file(CrawlConfig* config, const char* path);
TARVELIN_API void crawl_config_set_db_path(CrawlConfig* config, const char* path);
TARVELIN_API void crawl_config_set_semantic_query(CrawlConfig* config, const char* query);
TARVELIN_API void crawl_config_set_anthropic_api_key(CrawlConfig* config, const char* key);
TARVELIN_API void crawl_config_set_anthropic_prompt_file(CrawlConfig* config, const char* path);
TARVELIN_API void crawl_config_set_deepseek_api_key(CrawlConfig* config, const char* key);
TARVELIN_API void crawl_config_set_deepseek_prompt_file(CrawlConfig* config, const char* path);
TARVELIN_API void crawl_config_set_openai_api_key(CrawlConfig* config, const char* key);
TARVELIN_API void crawl_config_set_openai_prompt_file(CrawlConfig* config, const char* path);
TARVELIN_API void crawl_config_set_gemini_api_key(CrawlConfig* config, const char* key);
TARVELIN_API void crawl_config_set_gemini_prompt_file(CrawlConfig* config, const char* path);
/* Also installs the folder as the process-wide report template folder (NULL or blank clears
 * it); a refused folder is reported to the logging callback and still stored in the field. */
TARVELIN_API void crawl_config_set_html_templates_dir(CrawlConfig* config, const char* folder);

/* Flags: any nonzero value sets the flag. */
TARVELIN_API void crawl_config_set_spa(CrawlConfig* config, int value);
TARVELIN_API void crawl_config_set_is_sitemap(CrawlConfig* config, int value);
TARVELIN_API void crawl_config_set_disable_external_links(CrawlConfig* config, int value);
TARVELIN_API void crawl_config_set_ignore_robots(CrawlConfig* config, int value);
TARVELIN_API void crawl_config_set_use_anthropic(CrawlConfig* config, int value);
TARVELIN_API void crawl_config_set_use_deepseek(CrawlConfig* config, int value);
TARVELIN_API void crawl_config_set_use_openai(CrawlConfig* config, int value);
TARVELIN_API void crawl_config_set_use_gemini(CrawlConfig* config, int value);
TARVELIN_API void crawl_config_set_enable_semantic_analysis(CrawlConfig* config, int value);
TARVELIN_API void crawl_config_set_enable_force_directed_graph(CrawlConfig* config, int value);
TARVELIN_API void crawl_config_set_enable_tree_graph(CrawlConfig* config, int value);
TARVELIN_API void crawl_config_set_enable_word_cloud(CrawlConfig* config, int value);

/* Counts, stored unchecked (0 included). */
TARVELIN_API void crawl_config_set_concurrent_requests(CrawlConfig* config, uint32_t value);
TARVELIN_API void crawl_config_set_query_limit(CrawlConfig* config, uint32_t value);
TARVELIN_API void crawl_config_set_rate_limit(CrawlConfig* config, uint64_t milliseconds);
/* Copies *max_pages; NULL removes the page limit. */
TARVELIN_API void crawl_config_set_max_pages(CrawlConfig* config, const uint64_t* max_pages);

/* Appends a segment {name, pattern}; invalid UTF-8 in either becomes U+FFFD. Nothing happens
 * when any argument is NULL. */
TARVELIN_API void crawl_config_add_segment(CrawlConfig* config, const char* name,
                                           const char* pattern);
TARVELIN_API void crawl_config_clear_segments(CrawlConfig* config);

/* ---- Crawl ----
 * Runs one whole crawl of the configuration on the calling thread and returns when it has
 * ended; no thread of the crawl outlives the call. The configuration is borrowed, read and
 * left unchanged: it may be crawled again, and it is still released with crawl_free(). The
 * outcome travels as log lines: a failed crawl ends with "CRAWL ERROR: " and the reason (also
 * written to standard error); pages and the session go to the configured crawl database.
 * NULL does nothing but write an error record to the log file.
 * The first crawl of a process raises the process's soft limit on open descriptors
 * (RLIMIT_NOFILE) to its hard limit and leaves it there, so a host program may then hold
 * descriptors numbered 1,024 and above: one that waits on its own descriptors with select(),
 * whose sets end at 1,024, must use poll() or epoll instead, or lower the limit again after the
 * crawl. Where the limit cannot be raised far enough, the crawl runs fewer transfers at once
 * than its concurrency asks for rather than lose pages. Descriptors the host program opens
 * count against the same limit: a request that finds none free waits up to 30 s for one, and
 * when none comes free the crawl fails with "too many open files" and the number of URLs left
 * unfetched. */
TARVELIN_API void crawl(const CrawlConfig* config);

/* ---- Process settings ----
 * Kept in environment variables; each new configuration takes them as its defaults, existing
 * ones do not change. Text setters return false, changing nothing, for NULL or non-UTF-8 text;
 * the text is stored unchanged (empty included). */
TARVELIN_API bool set_db_path(const char* path);
TARVELIN_API bool set_device_type(const char* device);
TARVELIN_API bool set_user_agent(const char* user_agent);
TARVELIN_API bool set_locale(const char* locale);
TARVELIN_API bool set_openai_prompt(const char* prompt);
TARVELIN_API bool set_anthropic_prompt(const char* prompt);
TARVELIN_API bool set_deepseek_prompt(const char* prompt);
TARVELIN_API bool set_gemini_prompt(const char* prompt);
TARVELIN_API bool set_enabled_categories(const char* categories);
TARVELIN_API bool set_disabled_categories(const char* categories);
TARVELIN_API void set_concurrent_requests(uint32_t value);
TARVELIN_API void set_max_pages(uint32_t value);
TARVELIN_API void set_rate_limit(uint64_t milliseconds);
TARVELIN_API void set_enable_semantic_analysis(int value);
/* Profile codes: 0 full, 1 critical, 2 core, 3 standard, 4 quick, 5 custom; false above 5. */
TARVELIN_API bool set_audit_profile(uint32_t code);
/* Validates and installs the report template folder (blank clears it), then records it. A
 * refused folder is reported to the logging callback and gives false, changing nothing. */
TARVELIN_API bool set_html_templates_dir(const char* folder);
/* Remove variables only: an open log file and an installed template folder stay. */
TARVELIN_API void clear_all_config(void);
TARVELIN_API void clear_all_prompts(void);
TARVELIN_API void clear_audit_profile_settings(void);
TARVELIN_API void clear_openai_prompt(void);
TARVELIN_API void clear_anthropic_prompt(void);
TARVELIN_API void clear_deepseek_prompt(void);
TARVELIN_API void clear_gemini_prompt(void);
TARVELIN_API void clear_max_pages(void);

/* The crawl sessions stored in the crawl database at database_path, newest start first, as a
 * compact JSON array ("[]" for none); a missing file is created as an empty crawl database.
 * Returns a new text, released with free_string(); NULL for NULL or non-UTF-8 text, or a file
 * that cannot be opened or read. */
TARVELIN_API char* list_all_crawls_ffi(const char* database_path);

/* Deletes everything stored for the session (its pages and their outputs, segments, page
 * vectors, search-snippet rows and its session row) in one transaction. True also when no
 * session has that id; false for NULL or non-UTF-8 text, or a database error (then nothing
 * is deleted). */
TARVELIN_API bool delete_crawl_session_ffi(const char* database_path, const char* session_id);

/* ---- Questions about a stored crawl ----
 * Answers a natural-language question ("how many pages have errors?", "top 5 slowest pages",
 * "pages about pricing") about the crawl session session_id of the crawl database at
 * database_path, opened read-only, as one compact JSON object with its members in byte order
 * of their keys. session_id also keys the session's conversation memory, switched by phrases
 * such as "enable context memory" (answered without the database). A failure gives
 * {"error":true,"message":...,"query":...}. Returns a new text, released with free_string();
 * NULL when an argument is NULL or not UTF-8. With explain nonzero the answer carries an
 * "explain" block. */
TARVELIN_API char* query_crawl_metrics_nl_ffi_with_options(const char* database_path,
                                                          const char* session_id,
                                                          const char* question, int explain);

/* query_crawl_metrics_nl_ffi_with_options with explain 0. */
TARVELIN_API char* query_crawl_metrics_nl_ffi(const char* database_path, const char* session_id,
                                              const char* question);

/* ---- Report outputs ----
 * Output codes: 0 json, 1 jsonl, 2 xml, 3 csv, 4 csv-flat, 5 html-folder, 6 json-files,
 * 7 sitemap, 8 topic-cluster, 9 broken-links, 10 jsonl-summary. The output path names a file,
 * or a folder (existing, or ending in '/') that receives a name made from the session. Each
 * call opens its own connection to the database and writes before it returns. Failures return
 * false and report nothing, except export_crawl_by_id_ffi and export_crawl_by_id_path_ffi. A
 * session whose only rows are findings on the whole site (a crawl that reached no page) has no
 * pages to export: "No pages found for this session". */

/* Writes the output of `code` (0 to 10) for the stored session; JSON Lines records leave out
 * n-gram lists, and no site summary or severity filter applies. */
TARVELIN_API bool generate_output(const char* database_path, const char* session_id,
                                  uint32_t code, const char* output_path);

/* As generate_output; nonzero include_ngrams keeps the n-gram lists in JSON Lines records,
 * nonzero include_site_summary writes the site summary first, and min_severity 0 (low) to 3
 * (critical) drops issues below it (any other value: no filter). */
TARVELIN_API bool generate_output_with_options(const char* database_path, const char* session_id,
                                               uint32_t code, const char* output_path,
                                               int include_ngrams, uint32_t min_severity,
                                               int include_site_summary);

/* As generate_output, for the session with the latest start time. */
TARVELIN_API bool generate_output_from_latest(const char* database_path, uint32_t code,
                                              const char* output_path);

/* As generate_output_with_options, for the session with the latest start time. */
TARVELIN_API bool generate_output_from_latest_with_options(const char* database_path,
                                                           uint32_t code, const char* output_path,
                                                           int include_ngrams,
                                                           uint32_t min_severity,
                                                           int include_site_summary);

/* generate_output_from_latest with the function's own output code. */
TARVELIN_API bool export_to_json(const char* database_path, const char* output_path);
TARVELIN_API bool export_to_jsonl(const char* database_path, const char* output_path);
TARVELIN_API bool export_to_xml(const char* database_path, const char* output_path);
TARVELIN_API bool export_to_csv(const char* database_path, const char* output_path);
TARVELIN_API bool export_to_csv_flat(const char* database_path, const char* output_path);
TARVELIN_API bool export_to_html_folder(const char* database_path, const char* output_path);
TARVELIN_API bool export_to_json_files(const char* database_path, const char* output_path);
TARVELIN_API bool export_to_sitemap(const char* database_path, const char* output_path);
TARVELIN_API bool export_to_topic_cluster(const char* database_path, const char* output_path);
TARVELIN_API bool export_to_broken_links(const char* database_path, const char* output_path);
TARVELIN_API bool export_to_jsonl_summary(const char* database_path, const char* output_path);

/* As generate_output for codes 0 to 9. On a failure of the output run, "Export error: " and
 * the reason go to the log file (level error) and to the logging callback. */
TARVELIN_API bool export_crawl_by_id_ffi(const char* database_path, const char* session_id,
                                         uint32_t code, const char* output_path);

/* As export_crawl_by_id_ffi, and names what it wrote: the file or folder of the output, resolved
 * once for the export and written there, so an HTML folder that takes a time suffix is named
 * with the suffix it was written under. A new text, released with free_string(); NULL when the
 * export failed (reported as export_crawl_by_id_ffi reports it) or its arguments were refused. */
TARVELIN_API char* export_crawl_by_id_path_ffi(const char* database_path, const char* session_id,
                                               uint32_t code, const char* output_path);

/* The path that export_crawl_by_id_ffi with the same arguments would write now; writes
 * nothing. A later export may take another name (an HTML folder's time suffix follows the
 * clock): export_crawl_by_id_path_ffi names the path an export wrote. A new text, released
 * with free_string(); NULL for NULL or non-UTF-8 text, a code above 9, or a database that
 * cannot be opened or read. */
TARVELIN_API char* resolve_export_path_ffi(const char* database_path, const char* session_id,
                                           uint32_t code, const char* output_path);

/* Kept for hosts that bind it: does nothing and returns 0. */
TARVELIN_API int32_t generate_output_to_fd(void);

/* Interprets one free-text request ("crawl shop.test with 10 threads", "export as csv") as a
 * command intent and returns it as one line of JSON: intent, confidence, confidence_band,
 * best_anchor, extracted, suggested_cli_args, requires_confirmation, note, rationale, conflict.
 * Applies nothing. A new text, released with free_string(); NULL for a NULL or non-UTF-8
 * request. */
TARVELIN_API char* interpret_nl_command_ffi(const char* prompt);

#ifdef __cplusplus
}
#endif

#endif /* TARVELIN_LIB_H */
