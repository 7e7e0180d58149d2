/*
 * Checks how an issue key gets its severity and how severities convert to and from text. The whole
 * key is matched first against a table of fixed levels; a key outside it takes the level of its
 * category, the part before the first dot, and an unknown category counts as medium. The first
 * test walks a copy of the fixed table, the parameterized one covers the category step, and the
 * last covers the text forms.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel/issues/severity.h"

namespace tarvelin {
namespace {

// One level with the keys that must get it, so that the table below names each level once and a
// key moves by changing lists.
struct LeveledKeys {
  Severity severity;
  std::vector<std::string> keys;
};

// The keys whose level is fixed whatever their category says.
const std::vector<LeveledKeys>& fixed_keys() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Many rows differ from what the category alone would give:
  // "security.missing_crossorigin" is high although security is critical, "meta.title_too_long" is
  // medium although meta is high, and "http.client_error" is high although http is medium. For
  // "http.redirect_chain" both steps give medium.
  static const std::vector<LeveledKeys> table = {
      {Severity::kHigh, {"security.missing_crossorigin", "http.client_error", "http.server_error"}},
      {Severity::kMedium,
       {"meta.description_too_short",
        "meta.description_too_long",
        "meta.canonical_has_fragment",
        "meta.canonical_has_query",
        "meta.schema_missing_property",
        "meta.duplicate_title",
        "meta.duplicate_description",
        "meta.title_too_long",
        "web_vitals.found_blocking_resources",
        "web_vitals.found_blocking_scripts",
        "web_vitals.script_missing_async_defer",
        "web_vitals.large_dom_size",
        "field_vitals.lcp_needs_improvement",
        "field_vitals.inp_needs_improvement",
        "field_vitals.cls_needs_improvement",
        "ai_readiness.llms_txt_empty",
        "ai_readiness.llms_txt_no_title",
        "ai_readiness.llms_txt_no_links",
        "ai_readiness.user_action_bot_blocked",
        "ai_readiness.article_without_date",
        "link.generic_anchor",
        "http.redirect_chain"}},
      {Severity::kLow,
       {"meta.viewport_missing_scale",
        "meta.robots_nofollow_suggestion",
        "meta.content_too_short",
        "meta.schema_using_microdata",
        "meta.no_opengraph",
        "meta.no_twitter_card",
        "meta.og_missing_property",
        "meta.twitter_missing_field",
        "web_vitals.stylesheet_missing_media",
        "web_vitals.heavy_computation",
        "web_vitals.potential_long_task",
        "web_vitals.no_critical_css",
        "web_vitals.missing_preconnect",
        "web_vitals.found_third_party_scripts",
        "web_vitals.stylesheet_not_minified",
        "web_vitals.image_missing_lazy_loading",
        "web_vitals.image_missing_srcset",
        "web_vitals.image_modern_format",
        "web_vitals.lcp_image_missing_loading",
        "web_vitals.lcp_image_missing_srcset",
        "web_vitals.lcp_missing_preload",
        "mobile.media_query_missing",
        "mobile.media_query_non_standard",
        "mobile.media_query_device_width",
        "mobile.no_service_worker",
        "mobile.touch_target_spacing",
        "mobile.touch_target_size",
        "mobile.lazy_loading",
        "mobile.no_resource_hints",
        "mobile.blocking_resources",
        "mobile.resource_no_lazy",
        "perf.missing_cache_busting",
        "perf.stylesheet_media",
        "perf.missing_preconnect",
        "perf.critical_css_preload",
        "perf.missing_preload",
        "perf.critical_path",
        "perf.lazy_load_image",
        "perf.responsive_image",
        "perf.image_not_optimized",
        "content.too_short",
        "content.short_sentence",
        "content.long_paragraph",
        "content.low_readability",
        "content.low_density",
        "content.multiple_h1",
        "ai_readiness.training_bot_blocked",
        "ai_readiness.llms_txt_missing",
        "ai_readiness.llms_txt_no_summary",
        "ai_readiness.llms_txt_unresolvable_links",
        "ai_readiness.no_same_as",
        "ai_readiness.no_question_headings",
        "ai_readiness.author_not_visible",
        "ai_readiness.article_without_modified_date",
        "link.inconsistent_anchor",
        "link.to_redirect",
        "security.inline_script_no_nonce",
        "structured_data.missing_recommended_property"}},
  };
  return table;
}

TEST(IssueSeverityTest, FixedKeysHaveTheirOwnLevel) {
  for (const LeveledKeys& level : fixed_keys()) {
    for (const std::string& key : level.keys) {
      // EXPECT lets the loop go on after a mismatch, so one run reports every wrong key, and the
      // printed key tells which row failed.
      EXPECT_EQ(issue_severity(key), level.severity) << key;
    }
  }
}

struct CategoryCase {
  // Has to be a key without a fixed level, or the case would test the table instead of the
  // category step.
  std::string key;
  Severity severity;
};

class CategoryRule : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(CategoryRule, KeysOutsideTheTableTakeTheirCategorysLevel) {
  // The suite has no name generator, so its cases are only numbered; printing the key shows which
  // one failed.
  EXPECT_EQ(issue_severity(GetParam().key), GetParam().severity) << GetParam().key;
}

// The cut at the first dot matters for "security.a.b": it gives "security" and so critical, while
// a cut at the last dot would give the unknown "security.a" and medium. "js." still has the
// category "js" and is low, although nothing follows the dot. ".security" has nothing before its
// dot, so the word after it does not count. Uppercase "SECURITY" falls from critical to medium
// because it matches no category.
INSTANTIATE_TEST_SUITE_P(
    Keys, CategoryRule,
    ::testing::Values(CategoryCase{"security.inline_event_handler", Severity::kCritical},
                      CategoryCase{"meta.missing_essential", Severity::kHigh},
                      CategoryCase{"link.broken_internal", Severity::kHigh},
                      CategoryCase{"web_vitals.total_page_size_exceeds", Severity::kHigh},
                      CategoryCase{"field_vitals.lcp_poor", Severity::kHigh},
                      CategoryCase{"structured_data.missing_required_property", Severity::kHigh},
                      CategoryCase{"ai_readiness.app_shell_only", Severity::kHigh},
                      CategoryCase{"js.console_log", Severity::kLow},
                      CategoryCase{"css.important_usage", Severity::kLow},
                      CategoryCase{"i18n.missing_lang", Severity::kLow},
                      CategoryCase{"url.trailing_slash", Severity::kMedium},
                      CategoryCase{"perf.font_display", Severity::kMedium},
                      CategoryCase{"mobile.missing_viewport", Severity::kMedium},
                      CategoryCase{"content.duplicate", Severity::kMedium},
                      CategoryCase{"http.other", Severity::kMedium},
                      CategoryCase{"crawl.blocked_by_robots_txt", Severity::kMedium},
                      CategoryCase{"external_link.access_failed", Severity::kMedium},
                      CategoryCase{"acc.missing_alt_text", Severity::kMedium},
                      // A key without a dot is its own category.
                      CategoryCase{"security", Severity::kCritical},
                      CategoryCase{"css", Severity::kLow}, CategoryCase{"crawl", Severity::kMedium},
                      // The category ends at the first dot.
                      CategoryCase{"security.a.b", Severity::kCritical},
                      CategoryCase{"js.", Severity::kLow},
                      // Case-sensitive.
                      CategoryCase{"SECURITY.inline_event_handler", Severity::kMedium},
                      CategoryCase{"META.missing_essential", Severity::kMedium},
                      CategoryCase{"Meta.title_too_long", Severity::kMedium},
                      // The empty category.
                      CategoryCase{"", Severity::kMedium},
                      CategoryCase{".security", Severity::kMedium}));

TEST(SeverityTest, TextFormsRoundTripAndRank) {
  // Listed from least to most severe, because the position in this list is used below as the
  // expected numeric value.
  const std::vector<std::pair<Severity, std::string>> forms = {{Severity::kLow, "low"},
                                                               {Severity::kMedium, "medium"},
                                                               {Severity::kHigh, "high"},
                                                               {Severity::kCritical, "critical"}};
  for (std::size_t rank = 0; rank < forms.size(); ++rank) {
    // The enumerators must be numbered 0 for low up to 3 for critical, so comparing their values
    // ranks them. A level added in between would shift the numbers after it and needs its row at
    // the same place here.
    EXPECT_EQ(static_cast<std::size_t>(forms[rank].first), rank);
    EXPECT_EQ(severity_text(forms[rank].first), forms[rank].second);
    // Parsing gives an optional, and comparing it with a plain severity also fails when it is
    // empty, so no separate check for a value is needed.
    EXPECT_EQ(parse_severity(forms[rank].second), forms[rank].first);
  }
  // Parsing takes only the exact lowercase word. Other case, a leading space and empty text give
  // no value rather than a default level, so a caller has to handle the empty result.
  EXPECT_EQ(parse_severity("Critical"), std::nullopt);
  EXPECT_EQ(parse_severity("HIGH"), std::nullopt);
  EXPECT_EQ(parse_severity(" low"), std::nullopt);
  EXPECT_EQ(parse_severity(""), std::nullopt);
}

}  // namespace
}  // namespace tarvelin
