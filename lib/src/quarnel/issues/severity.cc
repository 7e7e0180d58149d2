#include "quarnel/issues/severity.h"

#include <unordered_map>

namespace tarvelin {
namespace {

// Keys whose level differs from their category's, or is fixed for them regardless of it.
const std::unordered_map<std::string_view, Severity>& issue_severity_map() {
  static const std::unordered_map<std::string_view, Severity> map = {
      {"security.missing_crossorigin", Severity::kHigh},
      {"http.client_error", Severity::kHigh},
      {"http.server_error", Severity::kHigh},

      {"meta.description_too_short", Severity::kMedium},
      {"meta.description_too_long", Severity::kMedium},
      {"meta.canonical_has_fragment", Severity::kMedium},
      {"meta.canonical_has_query", Severity::kMedium},
      {"meta.schema_missing_property", Severity::kMedium},
      {"meta.duplicate_title", Severity::kMedium},
      {"meta.duplicate_description", Severity::kMedium},
      {"meta.title_too_long", Severity::kMedium},
      {"web_vitals.found_blocking_resources", Severity::kMedium},
      {"web_vitals.found_blocking_scripts", Severity::kMedium},
      {"web_vitals.script_missing_async_defer", Severity::kMedium},
      {"web_vitals.large_dom_size", Severity::kMedium},
      {"field_vitals.lcp_needs_improvement", Severity::kMedium},
      {"field_vitals.inp_needs_improvement", Severity::kMedium},
      {"field_vitals.cls_needs_improvement", Severity::kMedium},
      {"ai_readiness.llms_txt_empty", Severity::kMedium},
      {"ai_readiness.llms_txt_no_title", Severity::kMedium},
      {"ai_readiness.llms_txt_no_links", Severity::kMedium},
      {"ai_readiness.user_action_bot_blocked", Severity::kMedium},
      {"ai_readiness.article_without_date", Severity::kMedium},
      {"link.generic_anchor", Severity::kMedium},
      {"http.redirect_chain", Severity::kMedium},

      {"meta.viewport_missing_scale", Severity::kLow},
      {"meta.robots_nofollow_suggestion", Severity::kLow},
      {"meta.content_too_short", Severity::kLow},
      {"meta.schema_using_microdata", Severity::kLow},
      {"meta.no_opengraph", Severity::kLow},
      {"meta.no_twitter_card", Severity::kLow},
      {"meta.og_missing_property", Severity::kLow},
      {"meta.twitter_missing_field", Severity::kLow},
      {"web_vitals.stylesheet_missing_media", Severity::kLow},
      {"web_vitals.heavy_computation", Severity::kLow},
      {"web_vitals.potential_long_task", Severity::kLow},
      {"web_vitals.no_critical_css", Severity::kLow},
      {"web_vitals.missing_preconnect", Severity::kLow},
      {"web_vitals.found_third_party_scripts", Severity::kLow},
      {"web_vitals.stylesheet_not_minified", Severity::kLow},
      {"web_vitals.image_missing_lazy_loading", Severity::kLow},
      {"web_vitals.image_missing_srcset", Severity::kLow},
      {"web_vitals.image_modern_format", Severity::kLow},
      {"web_vitals.lcp_image_missing_loading", Severity::kLow},
      {"web_vitals.lcp_image_missing_srcset", Severity::kLow},
      {"web_vitals.lcp_missing_preload", Severity::kLow},
      {"mobile.media_query_missing", Severity::kLow},
      {"mobile.media_query_non_standard", Severity::kLow},
      {"mobile.media_query_device_width", Severity::kLow},
      {"mobile.no_service_worker", Severity::kLow},
      {"mobile.touch_target_spacing", Severity::kLow},
      {"mobile.touch_target_size", Severity::kLow},
      {"mobile.lazy_loading", Severity::kLow},
      {"mobile.no_resource_hints", Severity::kLow},
      {"mobile.blocking_resources", Severity::kLow},
      {"mobile.resource_no_lazy", Severity::kLow},
      {"perf.missing_cache_busting", Severity::kLow},
      {"perf.stylesheet_media", Severity::kLow},
      {"perf.missing_preconnect", Severity::kLow},
      {"perf.critical_css_preload", Severity::kLow},
      {"perf.missing_preload", Severity::kLow},
      {"perf.critical_path", Severity::kLow},
      {"perf.lazy_load_image", Severity::kLow},
      {"perf.responsive_image", Severity::kLow},
      {"perf.image_not_optimized", Severity::kLow},
      {"content.too_short", Severity::kLow},
      {"content.short_sentence", Severity::kLow},
      {"content.long_paragraph", Severity::kLow},
      {"content.low_readability", Severity::kLow},
      {"content.low_density", Severity::kLow},
      {"content.multiple_h1", Severity::kLow},
      {"ai_readiness.training_bot_blocked", Severity::kLow},
      {"ai_readiness.llms_txt_missing", Severity::kLow},
      {"ai_readiness.llms_txt_no_summary", Severity::kLow},
      {"ai_readiness.llms_txt_unresolvable_links", Severity::kLow},
      {"ai_readiness.no_same_as", Severity::kLow},
      {"ai_readiness.no_question_headings", Severity::kLow},
      {"ai_readiness.author_not_visible", Severity::kLow},
      {"ai_readiness.article_without_modified_date", Severity::kLow},
      {"link.inconsistent_anchor", Severity::kLow},
      {"link.to_redirect", Severity::kLow},
      {"security.inline_script_no_nonce", Severity::kLow},
      {"structured_data.missing_recommended_property", Severity::kLow},
  };
  return map;
}

Severity category_severity(std::string_view category) noexcept {
  if (category == "security") return Severity::kCritical;
  if (category == "meta" || category == "link" || category == "web_vitals" ||
      category == "field_vitals" || category == "structured_data" || category == "ai_readiness") {
    return Severity::kHigh;
  }
  if (category == "js" || category == "css" || category == "i18n") return Severity::kLow;
  return Severity::kMedium;
}

}  // namespace

std::string_view severity_text(Severity severity) noexcept {
  switch (severity) {
    case Severity::kLow:
      return "low";
    case Severity::kMedium:
      return "medium";
    case Severity::kHigh:
      return "high";
    case Severity::kCritical:
      return "critical";
  }
  return "medium";
}

std::optional<Severity> parse_severity(std::string_view text) noexcept {
  if (text == "low") return Severity::kLow;
  if (text == "medium") return Severity::kMedium;
  if (text == "high") return Severity::kHigh;
  if (text == "critical") return Severity::kCritical;
  return std::nullopt;
}

Severity issue_severity(std::string_view key) noexcept {
  const auto& map = issue_severity_map();
  if (const auto entry = map.find(key); entry != map.end()) return entry->second;
  return category_severity(key.substr(0, key.find('.')));
}

}  // namespace tarvelin
