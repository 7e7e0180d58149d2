/*
 * Holds the check tables, the built-in English catalogue, the severities of stored issues and the
 * key literals in the library's sources to one another. Two cached helpers supply the expected
 * levels and the English messages, and a third inverts the tables into a map from key to table
 * names. The tests walk the tables towards the catalogue and the levels, then go the other way,
 * from stored keys and source text back to the tables. Both directions are needed: the first finds
 * wrong rows, the second finds absent ones. They share no changing state, so their order does not
 * matter.
 */
#include "quarnel/check_tables/check_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/i18n/builtin_catalogue_data.h"
#include "quarnel/issues/severity.h"

namespace tarvelin {
namespace {

using Json = nlohmann::json;

// One severity with the keys held at it. Grouping by level keeps the expectation readable; the
// level test flattens the groups into a map before it looks anything up.
struct LeveledKeys {
  Severity severity;
  std::vector<std::string> keys;
};

// The keys stored crawls already hold, at their levels. A key's level never changes once issues
// carry it; a key added since has no stored issue yet and is free to take its level.
const std::vector<LeveledKeys>& stored_levels() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. These levels are written out by hand and not read from the check tables, because an
  // expectation derived from the tables would follow a mistaken change and never fail.
  static const std::vector<LeveledKeys> table = {
      {Severity::kCritical,
       {"security.cdn_missing_integrity", "security.credit_card_pattern",
        "security.form_insecure_http", "security.form_missing_csrf", "security.mixed_content",
        "security.password_field_type", "security.resource_insecure_http",
        "security.sensitive_field_autocomplete"}},
      {Severity::kHigh,
       {"ai_readiness.all_ai_crawlers_blocked",
        "ai_readiness.app_shell_only",
        "ai_readiness.article_without_author",
        "ai_readiness.article_without_publisher",
        "ai_readiness.faq_markup_not_visible",
        "ai_readiness.headings_require_javascript",
        "ai_readiness.json_ld_requires_javascript",
        "ai_readiness.links_require_javascript",
        "ai_readiness.no_extractable_structure",
        "ai_readiness.no_retrieval_access",
        "ai_readiness.probable_client_rendering",
        "ai_readiness.search_bot_blocked",
        "ai_readiness.text_requires_javascript",
        "field_vitals.cls_poor",
        "field_vitals.inp_poor",
        "field_vitals.lcp_poor",
        "field_vitals.origin_failing",
        "http.client_error",
        "http.server_error",
        "link.default_http_port",
        "link.default_https_port",
        "link.empty_anchor",
        "link.empty_fragment",
        "link.insecure_http",
        "link.invalid_url_format",
        "link.tracking_parameter",
        "link.unsafe_character",
        "link.url_as_anchor",
        "link.url_too_long",
        "meta.canonical_empty",
        "meta.canonical_invalid_format",
        "meta.canonical_not_https",
        "meta.missing_canonical",
        "meta.missing_content",
        "meta.missing_essential",
        "meta.missing_title",
        "meta.multiple_canonical",
        "meta.page_noindex",
        "meta.robots_conflicting_follow",
        "meta.robots_conflicting_index",
        "meta.schema_invalid_json",
        "meta.schema_missing_type",
        "meta.viewport_missing_width",
        "meta.viewport_no_zoom",
        "security.missing_crossorigin",
        "structured_data.deprecated_property_usage",
        "structured_data.invalid_json_ld",
        "structured_data.json_ld_item_missing_type",
        "structured_data.json_ld_not_an_object_or_array",
        "structured_data.missing_required_property",
        "structured_data.too_many_items",
        "web_vitals.async_resource_missing_lazy",
        "web_vitals.critical_resource_late",
        "web_vitals.document_write_blocks_parsing",
        "web_vitals.dynamic_content_missing_dimensions",
        "web_vitals.font_missing_crossorigin",
        "web_vitals.font_missing_display",
        "web_vitals.font_not_woff2",
        "web_vitals.font_size_exceeds",
        "web_vitals.found_inline_handlers",
        "web_vitals.high_network_requests",
        "web_vitals.image_missing_dimensions",
        "web_vitals.image_size_exceeds",
        "web_vitals.lcp_text_missing_font_display",
        "web_vitals.lcp_video_missing_preload",
        "web_vitals.script_not_minified",
        "web_vitals.script_size_exceeds",
        "web_vitals.stylesheet_size_exceeds",
        "web_vitals.total_js_size_exceeds",
        "web_vitals.total_page_size_exceeds"}},
      {Severity::kMedium,
       {"acc.empty_button",
        "acc.empty_link",
        "acc.heading_hierarchy",
        "acc.missing_alt_text",
        "acc.missing_form_label",
        "acc.missing_html",
        "acc.missing_lang",
        "ai_readiness.article_without_date",
        "ai_readiness.llms_txt_empty",
        "ai_readiness.llms_txt_no_links",
        "ai_readiness.llms_txt_no_title",
        "ai_readiness.user_action_bot_blocked",
        "content.duplicate",
        "content.missing_h1",
        "crawl.blocked_by_robots_txt",
        "external_link.access_failed",
        "external_link.error_status",
        "field_vitals.cls_needs_improvement",
        "field_vitals.inp_needs_improvement",
        "field_vitals.lcp_needs_improvement",
        "http.redirect_chain",
        "link.generic_anchor",
        "meta.canonical_has_fragment",
        "meta.canonical_has_query",
        "meta.description_too_long",
        "meta.description_too_short",
        "meta.duplicate_description",
        "meta.duplicate_title",
        "meta.schema_missing_property",
        "meta.title_too_long",
        "mobile.font_size_small_em",
        "mobile.font_size_small_percent",
        "mobile.font_size_small_px",
        "mobile.missing_viewport",
        "mobile.srcset_empty",
        "mobile.srcset_missing_sizes",
        "mobile.srcset_missing_small",
        "mobile.srcset_scaling",
        "mobile.viewport_max_scale",
        "mobile.viewport_no_zoom",
        "mobile.viewport_scale_range",
        "mobile.viewport_width_small",
        "page.entries_left_out",
        "perf.critical_script_preload",
        "perf.font_crossorigin",
        "perf.font_display",
        "perf.font_format",
        "perf.font_not_woff2",
        "perf.image_dimensions",
        "perf.module_async",
        "perf.print_stylesheet",
        "perf.script_blocking",
        "perf.script_preload_hint",
        "url.category_too_deep",
        "url.contains_index",
        "url.contains_uppercase",
        "url.fragment_too_long",
        "url.fragment_unsafe_char",
        "url.insecure_http",
        "url.pagination_missing_first",
        "url.param_value_too_long",
        "url.path_length_exceeded",
        "url.query_length_exceeded",
        "url.segment_too_long",
        "url.too_many_params",
        "url.too_many_segments",
        "url.total_length_exceeded",
        "url.tracking_param",
        "url.trailing_slash",
        "url.unsafe_character",
        "web_vitals.found_blocking_resources",
        "web_vitals.found_blocking_scripts",
        "web_vitals.large_dom_size",
        "web_vitals.script_missing_async_defer"}},
      {Severity::kLow,
       {"ai_readiness.article_without_modified_date",
        "ai_readiness.author_not_visible",
        "ai_readiness.llms_txt_missing",
        "ai_readiness.llms_txt_no_summary",
        "ai_readiness.llms_txt_unresolvable_links",
        "ai_readiness.no_question_headings",
        "ai_readiness.no_same_as",
        "ai_readiness.training_bot_blocked",
        "content.long_paragraph",
        "content.low_density",
        "content.low_readability",
        "content.multiple_h1",
        "content.short_sentence",
        "content.too_short",
        "css.color_variations",
        "css.duplicate_selector",
        "css.excessive_style_attrs",
        "css.important_usage",
        "css.large_inline_stylesheet",
        "css.missing_preload_hint",
        "css.multiple_print_stylesheets",
        "css.no_responsive_design",
        "css.render_blocking",
        "css.small_font_size",
        "css.text_color_no_background",
        "css.unit_consistency",
        "css.vendor_prefixes",
        "i18n.duplicate_hreflang",
        "i18n.invalid_lang_code",
        "i18n.invalid_url_hreflang",
        "i18n.mismatch_lang",
        "i18n.missing_charset",
        "i18n.missing_lang",
        "i18n.missing_timezone",
        "i18n.missing_x_default",
        "i18n.multiple_date_formats",
        "i18n.non_standard_charset",
        "i18n.rtl_no_support",
        "i18n.untranslated_marker",
        "js.blocking_render",
        "js.console_log",
        "js.deprecated_api",
        "js.document_write",
        "js.eval_usage",
        "js.inline_event_handler",
        "js.insecure_http",
        "js.large_inline_script",
        "js.missing_crossorigin",
        "js.missing_integrity",
        "js.missing_preload_hint",
        "js.module_without_async",
        "js.redundant_attributes",
        "js.sync_script_in_head",
        "js.third_party_script_blocking",
        "js.third_party_script_loaded",
        "js.unknown_script_type",
        "js.unnecessary_type",
        "link.inconsistent_anchor",
        "link.to_redirect",
        "meta.content_too_short",
        "meta.no_opengraph",
        "meta.no_twitter_card",
        "meta.og_missing_property",
        "meta.robots_nofollow_suggestion",
        "meta.schema_using_microdata",
        "meta.twitter_missing_field",
        "meta.viewport_missing_scale",
        "mobile.blocking_resources",
        "mobile.lazy_loading",
        "mobile.media_query_device_width",
        "mobile.media_query_missing",
        "mobile.media_query_non_standard",
        "mobile.no_resource_hints",
        "mobile.no_service_worker",
        "mobile.resource_no_lazy",
        "mobile.touch_target_size",
        "mobile.touch_target_spacing",
        "perf.critical_css_preload",
        "perf.critical_path",
        "perf.image_not_optimized",
        "perf.lazy_load_image",
        "perf.missing_cache_busting",
        "perf.missing_preconnect",
        "perf.missing_preload",
        "perf.responsive_image",
        "perf.stylesheet_media",
        "security.inline_script_no_nonce",
        "structured_data.missing_recommended_property",
        "web_vitals.found_third_party_scripts",
        "web_vitals.heavy_computation",
        "web_vitals.image_missing_lazy_loading",
        "web_vitals.image_missing_srcset",
        "web_vitals.image_modern_format",
        "web_vitals.lcp_image_missing_loading",
        "web_vitals.lcp_image_missing_srcset",
        "web_vitals.lcp_missing_preload",
        "web_vitals.missing_preconnect",
        "web_vitals.no_critical_css",
        "web_vitals.potential_long_task",
        "web_vitals.stylesheet_missing_media",
        "web_vitals.stylesheet_not_minified"}},
  };
  return table;
}

// Parses the English catalogue once and hands out the same object afterwards. Tests call this
// inside loops over keys, where parsing again each time would be wasteful. Malformed JSON makes
// the parse throw, which fails the test that called first.
const Json& english_messages() {
  static const Json messages = [] {
    for (const i18n::BuiltinFile& file : i18n::translation_files()) {
      // The return type is a Json value, so the messages are copied out before the parsed
      // document, a temporary, is destroyed. Returning a reference here would leave it dangling.
      if (file.name == "en") return Json::parse(file.text)["messages"];
    }
    // Without an English entry the result is an empty object, not an error. Lookups then find
    // nothing, and the tests report each key that should have had a text.
    return Json::object();
  }();
  return messages;
}

// Key to the names of the tables that list it.
std::map<std::string, std::vector<std::string>> listed_keys() {
  // Adds one name per row, not per table: a key with two rows in the same table gets that table's
  // name twice. NoKeyIsListedTwice relies on this to see repeats inside one table as well as
  // across two. The key and name are copied into strings, so the map does not depend on the
  // tables' storage.
  std::map<std::string, std::vector<std::string>> listed;
  for (const CheckTable* table : check_tables()) {
    for (const IssueRule& rule : table->issues) {
      listed[std::string(rule.key)].push_back(std::string(table->name));
    }
  }
  return listed;
}

// The English texts are the catalogue's own; the other locales fall back to them.
TEST(CheckTables, EveryIssueKeyHasItsCatalogueText) {
  // The comparison works both ways. A rule marked as catalogued must have an English text, and a
  // rule not so marked must have none. Checking only for presence would miss a flag left at false
  // after a text was added.
  for (const CheckTable* table : check_tables()) {
    for (const IssueRule& rule : table->issues) {
      // A key whose message its check writes itself must not pretend to a catalogue text.
      EXPECT_EQ(english_messages().contains(rule.key), rule.catalogued)
          << table->name << ": " << rule.key;
    }
  }
}

// Besides its issue rules, a table can list further message keys. These carry no flag, so the
// catalogue must simply contain each of them; the table name and key in the output point to the
// entry at fault.
TEST(CheckTables, EveryFurtherCatalogueKeyExists) {
  for (const CheckTable* table : check_tables()) {
    for (const std::string_view key : table->messages) {
      EXPECT_TRUE(english_messages().contains(key)) << table->name << ": " << key;
    }
  }
}

TEST(CheckTables, NoKeyIsListedTwice) {
  // A map entry exists only once a row has been added, so the list is never empty and front() and
  // back() are valid. For a key repeated within one table both give the same name; with three
  // listings the middle one is counted but not named.
  for (const auto& [key, tables] : listed_keys()) {
    EXPECT_EQ(tables.size(), 1u) << key << " is listed by " << tables.front() << " and "
                                 << tables.back();
  }
}

// Works in two passes. The first goes from table rows to stored levels and catches a changed
// severity. The second goes from stored keys to the tables and catches a key that was removed or
// renamed, which the first pass could not notice because no row would be left to visit.
TEST(CheckTables, EveryKeyKeepsTheLevelStoredCrawlsHold) {
  std::map<std::string, Severity> stored;
  for (const LeveledKeys& level : stored_levels()) {
    // emplace keeps the first entry for a key. Were a key put under two levels by mistake, the
    // earlier group would win, so each key belongs in exactly one group.
    for (const std::string& key : level.keys) stored.emplace(key, level.severity);
  }
  for (const CheckTable* table : check_tables()) {
    for (const IssueRule& rule : table->issues) {
      const auto level = stored.find(std::string(rule.key));
      // A key without a stored level is passed over here, so a new check needs no entry in
      // stored_levels().
      if (level == stored.end()) continue;
      EXPECT_EQ(rule.severity, level->second) << rule.key;
    }
  }
  const auto listed = listed_keys();
  for (const auto& [key, severity] : stored) {
    EXPECT_TRUE(listed.contains(key)) << key << " is in no table";
    // Asks the lookup by key as well, since a correct row does not by itself show that
    // issue_severity answers with that row's level. Should the key have no row, this can fail
    // beside the check above.
    EXPECT_EQ(issue_severity(key), severity) << key;
  }
}

// Every issue key of the catalogue that the library's code names is in a table: a key added to
// a check without its row would take its category's level unseen.
TEST(CheckTables, EveryIssueKeyTheCodeNamesIsInATable) {
  // Compared with the part before the dot. Literals of these categories are passed over even if
  // the catalogue has a text for them, so they need no row in a table.
  const std::set<std::string> skipped_categories = {"log", "openai", "anthropic", "deepseek",
                                                    "gemini"};
  const auto listed = listed_keys();
  // The quotes belong to the pattern, so the whole literal has to be a key: "meta.missing_title"
  // gives meta and missing_title, while a sentence containing it, or a name with a second dot,
  // does not match. A key put together from pieces at run time is not seen. The raw string needs
  // its own delimiter because the pattern itself contains a parenthesis followed by a quote.
  const std::regex literal(R"re("([a-z_]+)\.([a-z0-9_]+)")re");
  // TARVELIN_SOURCE_DIR comes from the build and must name the source tree on the machine that
  // runs the test. If the folder does not exist, the directory iterator throws and the test fails.
  const std::filesystem::path sources = std::filesystem::path(TARVELIN_SOURCE_DIR) / "lib/src";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
    if (entry.path().extension() != ".cc") continue;
    // Keys written in this source do not count as named by a check, so it is neither searched nor
    // counted.
    if (entry.path().filename() == "builtin_catalogue_data.cc") continue;
    ++files;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    // Kept in a named variable because the regex iterators point into the string and must not
    // outlive it.
    const std::string code = text.str();
    for (std::sregex_iterator match(code.begin(), code.end(), literal), end; match != end;
         ++match) {
      if (skipped_categories.contains((*match)[1].str())) continue;
      const std::string key = (*match)[1].str() + "." + (*match)[2].str();
      // Many quoted texts have the shape of a key, a file name such as "index.html" for one. Only
      // those with an English text are taken as keys. It follows that a key whose check writes its
      // own message escapes this search.
      if (!english_messages().contains(key)) continue;
      // The failure does not stop the search, so one run reports the keys without a row across the
      // sources, each with its path relative to lib/src.
      EXPECT_TRUE(listed.contains(key))
          << key << " in " << entry.path().lexically_relative(sources).string();
    }
  }
  // With no source searched, the loop would have checked nothing and the test would pass for no
  // reason.
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace tarvelin
