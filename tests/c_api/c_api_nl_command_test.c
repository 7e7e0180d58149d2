/* Interprets free-text commands from C, as the desktop program does, and checks the JSON. */
#include <stdlib.h>
#include <string.h>

#include "c_test.h"
#include "tarvelin_lib.h"

/* Sends one prompt at a time to the interpreter and compares the entire JSON reply, so a change in
   wording, key order or number format fails the test. A NULL reply fails at once and skips the
   comparison, while a mismatch prints the prompt with both texts before it fails. In either case
   the reply ends in free_string. Before the first prompt, main points the two model locations at
   missing paths, and the expected replies carry confidence 0.0 and no best anchor. */
static void check_json(const char* prompt, const char* expected) {
  char* json = interpret_nl_command_ffi(prompt);
  CHECK(json != NULL);
  if (json != NULL && strcmp(json, expected) != 0) {
    fprintf(stderr, "prompt: %s\n  got:  %s\n  want: %s\n", prompt, json, expected);
    CHECK(0);
  }
  free_string(json);
}

/* One request carries two intents. The URL intent wins, but the value of the second is kept: "50
   threads" becomes concurrent_requests 50 and its own command-line argument. The conflict object
   lists both intents without asking for disambiguation, while the crawl target itself makes
   confirmation necessary. */
static void crawl_with_threads(void) {
  check_json("crawl shop.test with 50 threads",
             "{\"intent\":\"set_crawl_url\",\"confidence\":0.0,\"confidence_band\":\"low\","
             "\"best_anchor\":null,\"extracted\":{\"concurrent_requests\":50,\"url\":"
             "\"shop.test\"},\"suggested_cli_args\":[\"--url-to-begin-crawl shop.test\","
             "\"--concurrent-requests 50\"],\"requires_confirmation\":true,\"note\":\"Detected "
             "crawl target URL update and requires confirmation due to risk profile. Rationale: "
             "Matched crawl/scan URL intent signals; Detected concurrent request override\","
             "\"rationale\":[\"Matched crawl/scan URL intent signals\",\"Detected concurrent "
             "request override\"],\"conflict\":{\"detected_intents\":[\"set_crawl_url\","
             "\"set_performance\"],\"strategy\":\"allow_primary_with_secondary_slots\","
             "\"requires_disambiguation\":false}}");
}

/* The words match both a format change and an export. The format is the primary intent, so the
   suggestion is an --output-type argument, and no confirmation is asked for. */
static void export_as_csv(void) {
  check_json("export as csv",
             "{\"intent\":\"set_output_format\",\"confidence\":0.0,\"confidence_band\":\"low\","
             "\"best_anchor\":null,\"extracted\":{\"output_type\":\"csv\"},"
             "\"suggested_cli_args\":[\"--output-type csv\"],\"requires_confirmation\":false,"
             "\"note\":\"Detected output format change. Rationale: Detected output format "
             "keyword mapping to 'csv'\",\"rationale\":[\"Detected output format keyword "
             "mapping to 'csv'\"],\"conflict\":{\"detected_intents\":[\"set_output_format\","
             "\"export_results\"],\"strategy\":\"allow_primary_with_secondary_slots\","
             "\"requires_disambiguation\":false}}");
}

/* "stop" and "turn on" work in opposite directions but both end as true flags, because the first
   one is named disable_external_links. Both belong to one intent, so conflict is null rather than
   a list with a single entry. */
static void safety_flags(void) {
  check_json("please stop external links and turn on spa",
             "{\"intent\":\"set_safety_flags\",\"confidence\":0.0,\"confidence_band\":\"low\","
             "\"best_anchor\":null,\"extracted\":{\"disable_external_links\":true,\"spa\":true},"
             "\"suggested_cli_args\":[\"--disable-external-links\",\"--spa\"],"
             "\"requires_confirmation\":false,\"note\":\"Detected crawl safety/scope setting "
             "request. Rationale: Matched safety/scope lexical guards; Detected negation on "
             "external links; Detected SPA mode request\",\"rationale\":[\"Matched safety/scope "
             "lexical guards\",\"Detected negation on external links\",\"Detected SPA mode "
             "request\"],\"conflict\":null}");
}

/* Without an installed model a request without cue words is unknown. */
static void unknown_without_model(void) {
  /* An unrecognised request still gives a complete object, with empty slots and arguments and a
     rationale, so a host can read the same keys as for a known command. */
  check_json("",
             "{\"intent\":\"unknown\",\"confidence\":0.0,\"confidence_band\":\"low\","
             "\"best_anchor\":null,\"extracted\":{},\"suggested_cli_args\":[],"
             "\"requires_confirmation\":false,\"note\":\"Could not confidently map the request "
             "to a known command. Rationale: No strong lexical or semantic mapping found\","
             "\"rationale\":[\"No strong lexical or semantic mapping found\"],"
             "\"conflict\":null}");
}

/* Quotes, backslashes and control characters in the request come back escaped. */
static void escapes_request_text(void) {
  check_json("how many \"pages\"\\\t\x01?",
             "{\"intent\":\"query_metrics\",\"confidence\":0.0,\"confidence_band\":\"low\","
             "\"best_anchor\":null,\"extracted\":{\"query\":\"how many \\\"pages\\\"\\\\\\t"
             "\\u0001?\"},\"suggested_cli_args\":[],\"requires_confirmation\":false,\"note\":"
             "\"Detected crawl metrics question. Use query_crawl_metrics_nl_ffi to execute "
             "against crawl.db. Rationale: Matched metrics/question intent lexical cues\","
             "\"rationale\":[\"Matched metrics/question intent lexical cues\"],"
             "\"conflict\":null}");
}

/* NULL and malformed UTF-8 give no JSON at all, not even an "unknown" object. These calls bypass
   check_json because it treats a NULL reply as a failure. */
static void refuses_null_and_invalid_text(void) {
  CHECK(interpret_nl_command_ffi(NULL) == NULL);
  CHECK(interpret_nl_command_ffi("crawl \xff\xfe shop.test") == NULL);
  CHECK(interpret_nl_command_ffi("\xc3") == NULL);
}

int main(void) {
  /* No model anywhere the search looks. */
  setenv("TVLN_MODEL_PATH", "/nonexistent/tarvelin-model", 1);
  /* The last argument, 1, replaces a value already in the environment, so the settings of the
     machine that runs the test do not affect the result. */
  setenv("XDG_DATA_HOME", "/nonexistent/tarvelin-data", 1);
  crawl_with_threads();
  export_as_csv();
  safety_flags();
  unknown_without_model();
  escapes_request_text();
  refuses_null_and_invalid_text();
  return c_test_report("c_api_nl_command_test");
}
