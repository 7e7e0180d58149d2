#!/usr/bin/env python3
"""Writes lib/data/help_links.json from the English translation file and the tables below.

Every address is the help site, "/en/technical-seo/", an analyzer page, "/" and a slug. The
help site is a build-time setting (CMake cache variable TARVELIN_HELP_SITE), so the file holds
the placeholder SITE in its place and the build substitutes it when it embeds the file.

Run from anywhere: python3 scripts/gen-help-links.py
"""

import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
EN_FILE = ROOT / "lib/data/i18n/en.json"
OUT_FILE = ROOT / "lib/data/help_links.json"

SITE = "@TARVELIN_HELP_SITE@"

# Analyzer page of each category that has help pages.
PAGES = {
    "ai_readiness": "ai-readiness-analyzer",
    "content": "content-analyzer",
    "css": "css-analyzer",
    "external_link": "external-link-analyzer",
    "field_vitals": "field-vitals-analyzer",
    "i18n": "internationalization-analyzer",
    "internationalization": "internationalization-analyzer",
    "js": "javascript-analyzer",
    "link": "link-analyzer",
    "meta": "metadata-analyzer",
    "metadata": "metadata-analyzer",
    "mobile": "mobile-analyzer",
    "perf": "performance-analyzer",
    "security": "security-analyzer",
    "structured_data": "structured-data-analyzer",
    "url": "url-analyzer",
    "web_vitals": "web-vitals-analyzer",
}

# English keys of those categories that have no help page.
NO_LINK = {
    "i18n.multiple_number_formats", "link.missing_fragment", "link.client_error",
    "link.server_error", "link.failed_check", "link.large_file", "link.unexpected_mime",
    "link.broken_external", "link.failed_check_external", "link.external_link_found",
    "meta.empty_essential", "meta.too_many_keywords", "meta.keyword_too_long",
    "meta.canonical_fragment", "meta.canonical_query", "meta.canonical_invalid",
    "web_vitals.recommendation_improve_metric", "web_vitals.recommendation_optimize_resource",
    "web_vitals.recommendation_fix_layout_shift", "security.category_content",
    "security.use_addeventlistener", "security.dangerous_pattern",
    "security.remove_unsafe_content", "link.failed_check_error", "link.file_size_check_error",
    "link.redirect_check_error", "meta.missing_title", "meta.title_too_long", "meta.page_noindex",
    "meta.duplicate_title", "meta.duplicate_description", "content.missing_h1",
    "content.multiple_h1", "link.broken_internal", "link.to_redirect",
}

# Members whose help page belongs to another analyzer, which explains the same problem.
CROSS_PAGE = {
    "js.blocking_render": "performance-analyzer",
    "web_vitals.font_missing_display": "performance-analyzer",
    "web_vitals.font_missing_font_display": "performance-analyzer",
    "web_vitals.missing_preconnect": "performance-analyzer",
    "web_vitals.missing_preconnect_hint": "performance-analyzer",
    "js.missing_crossorigin": "security-analyzer",
    "security.inline_event_handler": "javascript-analyzer",
    "link.url_too_long": "url-analyzer",
    "meta.schema_missing_property": "structured-data-analyzer",
    "perf.font_not_woff2": "web-vitals-analyzer",
    "url.tracking_param": "link-analyzer",
    "url.tracking_parameters_in_url": "link-analyzer",
    "url.unsafe_character": "link-analyzer",
    "url.unsafe_characters_in_url": "link-analyzer",
}

# Older, longer key names that the help site still serves; translation files do not hold them.
LONG_KEYS = [
    "css.duplicate_css_selector",
    "internationalization.duplicate_hreflang_attribute",
    "internationalization.invalid_language_code",
    "internationalization.invalid_url_in_hreflang",
    "internationalization.mismatched_language_declaration",
    "internationalization.missing_character_set",
    "internationalization.missing_lang_attribute",
    "internationalization.missing_timezone_in_datetime",
    "internationalization.missing_x_default_hreflang",
    "internationalization.multiple_date_formats",
    "internationalization.non_standard_character_set",
    "internationalization.rtl_language_without_rtl_support",
    "internationalization.untranslated_content_marker",
    "link.default_http_port_in_url",
    "link.default_https_port_in_url",
    "link.empty_anchor_text",
    "link.empty_fragment_in_link",
    "link.failed_to_check_file_size",
    "link.failed_to_check_link_redirects",
    "link.failed_to_check_link_status",
    "link.generic_anchor_text",
    "link.inconsistent_anchor_text",
    "link.insecure_http_link",
    "link.large_file_linked",
    "link.link_returned_client_error",
    "link.link_returned_server_error",
    "link.tracking_parameters_in_url",
    "link.unsafe_characters_in_url",
    "link.url_as_anchor_text",
    "metadata.canonical_url_has_fragment",
    "metadata.canonical_url_has_query_string",
    "metadata.canonical_url_invalid_format",
    "metadata.canonical_url_not_https",
    "metadata.conflicting_follow_and_nofollow",
    "metadata.conflicting_index_and_noindex",
    "metadata.empty_canonical_url",
    "metadata.empty_essential_meta_tag",
    "metadata.invalid_schema_org_json_ld",
    "metadata.meta_description_too_long",
    "metadata.meta_description_too_short",
    "metadata.meta_tag_content_too_short",
    "metadata.missing_content_in_meta_tag",
    "metadata.missing_essential_meta_tag",
    "metadata.missing_required_open_graph_property",
    "metadata.missing_required_twitter_card_field",
    "metadata.no_open_graph_data",
    "metadata.no_twitter_card_data",
    "metadata.noindex_without_nofollow",
    "metadata.schema_org_data_missing_type",
    "metadata.schema_org_implemented_with_microdata",
    "metadata.viewport_disables_zoom",
    "metadata.viewport_missing_initial_scale",
    "metadata.viewport_missing_width",
    "mobile.device_width_in_media_query",
    "mobile.empty_srcset_attribute",
    "mobile.font_size_percentage_too_small",
    "mobile.font_size_scaling_too_small",
    "mobile.font_size_too_small_for_mobile",
    "mobile.images_without_lazy_loading",
    "mobile.insufficient_spacing_between_touch_targets",
    "mobile.missing_media_query_for_breakpoint",
    "mobile.missing_sizes_attribute",
    "mobile.missing_small_image_variant",
    "mobile.missing_viewport_meta_tag",
    "mobile.non_standard_breakpoint",
    "mobile.render_blocking_resources_impacting_mobile_performance",
    "mobile.resource_without_lazy_loading",
    "mobile.restrictive_maximum_scale",
    "mobile.small_touch_target",
    "mobile.suboptimal_image_width_progression",
    "mobile.unsupported_font_size_unit",
    "mobile.viewport_scale_out_of_range",
    "mobile.viewport_width_too_small",
    "mobile.zooming_disabled",
    "security.content_security_issue",
    "security.dangerous_pattern_in_inline_script",
    "security.recommendation_to_remove_unsafe_content",
    "security.recommendation_to_use_addeventlistener",
    "url.category_url_too_deep",
    "url.index_html_in_url",
    "url.insecure_http_url",
    "url.pagination_missing_first_page_link",
    "url.query_parameter_value_too_long",
    "url.too_many_path_segments",
    "url.too_many_query_parameters",
    "url.tracking_parameters_in_url",
    "url.trailing_slash_in_url",
    "url.unsafe_characters_in_url",
    "url.unsafe_characters_in_url_fragment",
    "url.uppercase_characters_in_url",
    "url.url_fragment_too_long",
    "url.url_path_segment_too_long",
    "url.url_path_too_long",
    "url.url_query_string_too_long",
    "url.url_too_long",
    "web_vitals.async_resource_missing_lazy_loading",
    "web_vitals.critical_resource_loaded_late",
    "web_vitals.font_missing_font_display",
    "web_vitals.font_size_too_large",
    "web_vitals.high_number_of_network_requests",
    "web_vitals.image_not_in_modern_format",
    "web_vitals.image_size_too_large",
    "web_vitals.inline_event_handlers_found",
    "web_vitals.lcp_element_missing_preload_hint",
    "web_vitals.missing_preconnect_hint",
    "web_vitals.potential_for_heavy_computation",
    "web_vitals.potential_for_long_running_task",
    "web_vitals.recommendation_to_fix_layout_shift",
    "web_vitals.recommendation_to_improve_web_vitals_metric",
    "web_vitals.recommendation_to_optimize_resource",
    "web_vitals.render_blocking_resources_found",
    "web_vitals.render_blocking_scripts_found",
    "web_vitals.script_missing_async_or_defer",
    "web_vitals.script_size_too_large",
    "web_vitals.stylesheet_missing_media_attribute",
    "web_vitals.stylesheet_size_too_large",
    "web_vitals.third_party_scripts_found",
    "web_vitals.total_javascript_size_too_large",
    "web_vitals.total_page_size_too_large",
]

# English keys that lead to the page of a long key with the same meaning.
SAME_PAGE_AS_LONG_KEY = {
    "css.duplicate_selector": "css.duplicate_css_selector",
    "i18n.duplicate_hreflang": "internationalization.duplicate_hreflang_attribute",
    "i18n.invalid_lang_code": "internationalization.invalid_language_code",
    "i18n.invalid_url_hreflang": "internationalization.invalid_url_in_hreflang",
    "i18n.mismatch_lang": "internationalization.mismatched_language_declaration",
    "i18n.missing_charset": "internationalization.missing_character_set",
    "i18n.missing_lang": "internationalization.missing_lang_attribute",
    "i18n.missing_timezone": "internationalization.missing_timezone_in_datetime",
    "i18n.missing_x_default": "internationalization.missing_x_default_hreflang",
    "i18n.multiple_date_formats": "internationalization.multiple_date_formats",
    "i18n.non_standard_charset": "internationalization.non_standard_character_set",
    "i18n.rtl_no_support": "internationalization.rtl_language_without_rtl_support",
    "i18n.untranslated_marker": "internationalization.untranslated_content_marker",
    "link.default_http_port": "link.default_http_port_in_url",
    "link.default_https_port": "link.default_https_port_in_url",
    "link.empty_anchor": "link.empty_anchor_text",
    "link.empty_fragment": "link.empty_fragment_in_link",
    "link.generic_anchor": "link.generic_anchor_text",
    "link.inconsistent_anchor": "link.inconsistent_anchor_text",
    "link.insecure_http": "link.insecure_http_link",
    "link.tracking_parameter": "link.tracking_parameters_in_url",
    "link.unsafe_character": "link.unsafe_characters_in_url",
    "link.url_as_anchor": "link.url_as_anchor_text",
    "meta.canonical_has_fragment": "metadata.canonical_url_has_fragment",
    "meta.canonical_has_query": "metadata.canonical_url_has_query_string",
    "meta.canonical_invalid_format": "metadata.canonical_url_invalid_format",
    "meta.canonical_not_https": "metadata.canonical_url_not_https",
    "meta.robots_conflicting_follow": "metadata.conflicting_follow_and_nofollow",
    "meta.robots_conflicting_index": "metadata.conflicting_index_and_noindex",
    "meta.canonical_empty": "metadata.empty_canonical_url",
    "meta.schema_invalid_json": "metadata.invalid_schema_org_json_ld",
    "meta.description_too_long": "metadata.meta_description_too_long",
    "meta.description_too_short": "metadata.meta_description_too_short",
    "meta.content_too_short": "metadata.meta_tag_content_too_short",
    "meta.missing_content": "metadata.missing_content_in_meta_tag",
    "meta.missing_essential": "metadata.missing_essential_meta_tag",
    "meta.og_missing_property": "metadata.missing_required_open_graph_property",
    "meta.twitter_missing_field": "metadata.missing_required_twitter_card_field",
    "meta.no_opengraph": "metadata.no_open_graph_data",
    "meta.no_twitter_card": "metadata.no_twitter_card_data",
    "meta.robots_nofollow_suggestion": "metadata.noindex_without_nofollow",
    "meta.schema_missing_type": "metadata.schema_org_data_missing_type",
    "meta.schema_using_microdata": "metadata.schema_org_implemented_with_microdata",
    "meta.viewport_no_zoom": "metadata.viewport_disables_zoom",
    "meta.viewport_missing_scale": "metadata.viewport_missing_initial_scale",
    "meta.viewport_missing_width": "metadata.viewport_missing_width",
    "mobile.media_query_device_width": "mobile.device_width_in_media_query",
    "mobile.srcset_empty": "mobile.empty_srcset_attribute",
    "mobile.font_size_small_percent": "mobile.font_size_percentage_too_small",
    "mobile.font_size_small_em": "mobile.font_size_scaling_too_small",
    "mobile.font_size_small_px": "mobile.font_size_too_small_for_mobile",
    "mobile.lazy_loading": "mobile.images_without_lazy_loading",
    "mobile.touch_target_spacing": "mobile.insufficient_spacing_between_touch_targets",
    "mobile.media_query_missing": "mobile.missing_media_query_for_breakpoint",
    "mobile.srcset_missing_sizes": "mobile.missing_sizes_attribute",
    "mobile.srcset_missing_small": "mobile.missing_small_image_variant",
    "mobile.missing_viewport": "mobile.missing_viewport_meta_tag",
    "mobile.media_query_non_standard": "mobile.non_standard_breakpoint",
    "mobile.blocking_resources": "mobile.render_blocking_resources_impacting_mobile_performance",
    "mobile.resource_no_lazy": "mobile.resource_without_lazy_loading",
    "mobile.viewport_max_scale": "mobile.restrictive_maximum_scale",
    "mobile.touch_target_size": "mobile.small_touch_target",
    "mobile.srcset_scaling": "mobile.suboptimal_image_width_progression",
    "mobile.font_size_unit": "mobile.unsupported_font_size_unit",
    "mobile.viewport_scale_range": "mobile.viewport_scale_out_of_range",
    "mobile.viewport_width_small": "mobile.viewport_width_too_small",
    "url.category_too_deep": "url.category_url_too_deep",
    "url.contains_index": "url.index_html_in_url",
    "url.insecure_http": "url.insecure_http_url",
    "url.pagination_missing_first": "url.pagination_missing_first_page_link",
    "url.param_value_too_long": "url.query_parameter_value_too_long",
    "url.too_many_segments": "url.too_many_path_segments",
    "url.too_many_params": "url.too_many_query_parameters",
    "url.tracking_param": "url.tracking_parameters_in_url",
    "url.trailing_slash": "url.trailing_slash_in_url",
    "url.unsafe_character": "url.unsafe_characters_in_url",
    "url.fragment_unsafe_char": "url.unsafe_characters_in_url_fragment",
    "url.contains_uppercase": "url.uppercase_characters_in_url",
    "url.fragment_too_long": "url.url_fragment_too_long",
    "url.segment_too_long": "url.url_path_segment_too_long",
    "url.path_length_exceeded": "url.url_path_too_long",
    "url.query_length_exceeded": "url.url_query_string_too_long",
    "url.total_length_exceeded": "url.url_too_long",
    "web_vitals.async_resource_missing_lazy": "web_vitals.async_resource_missing_lazy_loading",
    "web_vitals.critical_resource_late": "web_vitals.critical_resource_loaded_late",
    "web_vitals.font_missing_display": "web_vitals.font_missing_font_display",
    "web_vitals.font_size_exceeds": "web_vitals.font_size_too_large",
    "web_vitals.high_network_requests": "web_vitals.high_number_of_network_requests",
    "web_vitals.image_modern_format": "web_vitals.image_not_in_modern_format",
    "web_vitals.image_size_exceeds": "web_vitals.image_size_too_large",
    "web_vitals.found_inline_handlers": "web_vitals.inline_event_handlers_found",
    "web_vitals.heavy_computation": "web_vitals.potential_for_heavy_computation",
    "web_vitals.potential_long_task": "web_vitals.potential_for_long_running_task",
    "web_vitals.found_blocking_resources": "web_vitals.render_blocking_resources_found",
    "web_vitals.found_blocking_scripts": "web_vitals.render_blocking_scripts_found",
    "web_vitals.script_missing_async_defer": "web_vitals.script_missing_async_or_defer",
    "web_vitals.script_size_exceeds": "web_vitals.script_size_too_large",
    "web_vitals.stylesheet_missing_media": "web_vitals.stylesheet_missing_media_attribute",
    "web_vitals.stylesheet_size_exceeds": "web_vitals.stylesheet_size_too_large",
    "web_vitals.found_third_party_scripts": "web_vitals.third_party_scripts_found",
    "web_vitals.total_js_size_exceeds": "web_vitals.total_javascript_size_too_large",
    "web_vitals.total_page_size_exceeds": "web_vitals.total_page_size_too_large",
}

# Slugs that are not the rule name with hyphens. Members missing here and in the table above
# follow the hyphen rule.
OWN_SLUGS = {
    "content.too_short": "thin-content",
    "content.short_sentence": "very-short-sentences",
    "content.long_paragraph": "long-paragraphs",
    "content.low_density": "low-text-to-html-ratio",
    "content.low_readability": "low-readability-score",
    "content.duplicate": "duplicate-paragraphs",
    "css.missing_href": "stylesheet-missing-href",
    "css.missing_preload_hint": "stylesheet-missing-preload-hint",
    "css.excessive_style_attrs": "excessive-inline-style-attributes",
    "css.important_usage": "important-declarations",
    "css.vendor_prefixes": "css-vendor-prefixes",
    "css.color_variations": "too-many-color-variations",
    "css.unit_consistency": "inconsistent-css-units",
    "css.no_responsive_design": "no-responsive-media-queries",
    "css.text_color_no_background": "text-color-without-background",
    "css.small_font_size": "small-inline-font-size",
    "css.render_blocking": "render-blocking-stylesheets",
    "external_link.access_failed": "external-link-unreachable",
    "external_link.error_status": "external-link-error-status",
    "js.blocking_render": "render-blocking-script",
    "js.redundant_attributes": "redundant-async-defer-attributes",
    "js.unnecessary_type": "unnecessary-script-type",
    "js.missing_preload_hint": "script-missing-preload-hint",
    "js.sync_script_in_head": "synchronous-script-in-head",
    "js.insecure_http": "script-loaded-over-http",
    "js.missing_integrity": "cdn-script-missing-integrity",
    "js.console_log": "console-log-statements",
    "js.document_write": "document-write-usage",
    "js.deprecated_api": "deprecated-javascript-api",
    "js.third_party_script_loaded": "third-party-script-loading",
    "js.third_party_script_blocking": "render-blocking-third-party-script",
    "link.invalid_url_format": "invalid-link-url",
    "meta.missing_canonical": "missing-canonical-url",
    "meta.multiple_canonical": "multiple-canonical-urls",
    "meta.schema_missing_property": "missing-required-property",
    "mobile.no_resource_hints": "missing-resource-hints",
    "mobile.no_service_worker": "missing-service-worker",
    "perf.script_preload_hint": "script-missing-preload-hint",
    "perf.script_blocking": "render-blocking-script",
    "perf.module_async": "module-script-without-async",
    "perf.critical_script_preload": "critical-script-missing-preload",
    "perf.stylesheet_media": "stylesheet-without-media-query",
    "perf.critical_css_preload": "critical-css-missing-preload",
    "perf.print_stylesheet": "print-stylesheet-loading",
    "perf.lazy_load_image": "offscreen-image-not-lazy-loaded",
    "perf.responsive_image": "image-missing-srcset-sizes",
    "perf.image_dimensions": "image-missing-dimensions",
    "perf.font_crossorigin": "font-preload-missing-crossorigin",
    "perf.font_format": "suboptimal-font-format",
    "perf.font_display": "font-font-display",
    "perf.critical_path": "critical-rendering-path",
    "perf.critical_resource_size": "large-critical-resource",
    "perf.missing_preload": "critical-resource-missing-preload",
    "perf.insufficient_cache": "insufficient-cache-lifetime",
    "perf.missing_cache_control": "missing-cache-control-header",
    "perf.missing_compression": "uncompressed-resource",
    "perf.font_not_woff2": "font-not-using-woff2",
    "perf.image_not_optimized": "image-not-in-optimal-format",
    "security.inline_script_no_nonce": "inline-script-without-nonce",
    "security.cdn_missing_integrity": "cdn-resource-missing-sri",
    "security.form_missing_csrf": "form-missing-csrf-token",
    "security.form_insecure_http": "form-submitted-over-http",
    "security.credit_card_pattern": "unprotected-credit-card-field",
    "security.password_field_type": "password-field-wrong-type",
    "security.resource_insecure_http": "resource-loaded-over-http",
    "web_vitals.script_not_minified": "unminified-script",
    "web_vitals.stylesheet_not_minified": "unminified-stylesheet",
    "web_vitals.font_missing_crossorigin": "font-preload-missing-crossorigin",
    "web_vitals.font_not_woff2": "font-not-using-woff2",
    "web_vitals.lcp_missing_preload": "lcp-video-missing-preload",
    "web_vitals.no_critical_css": "missing-critical-css",
    "web_vitals.large_dom_size": "excessive-dom-size",
    "web_vitals.font_missing_font_display": "font-font-display",
}


def rule(key):
    return key.split(".", 1)[1]


def page_of(key):
    return CROSS_PAGE.get(key) or PAGES[key.split(".", 1)[0]]


def slug_of(key):
    return OWN_SLUGS.get(key) or rule(key).replace("_", "-")


def address(page, slug):
    return f"{SITE}/en/technical-seo/{page}/{slug}"


def build_links(english_keys):
    links = {}
    for key in LONG_KEYS:
        links[key] = address(page_of(key), slug_of(key))
    for key in english_keys:
        if key.split(".", 1)[0] not in PAGES or key in NO_LINK:
            continue
        long_key = SAME_PAGE_AS_LONG_KEY.get(key)
        if long_key:
            assert page_of(key) == page_of(long_key), key
            links[key] = links[long_key]
        else:
            links[key] = address(page_of(key), slug_of(key))
    return links


def check(links, english_keys):
    assert len(links) == 359, len(links)
    assert set(LONG_KEYS).isdisjoint(english_keys)
    assert NO_LINK <= set(english_keys)
    unknown = (set(SAME_PAGE_AS_LONG_KEY) | set(OWN_SLUGS) | set(CROSS_PAGE)) - set(links)
    assert not unknown, unknown
    slugs = [url.rsplit("/", 1)[1] for url in links.values()]
    hyphen = sum(slug == rule(key).replace("_", "-") for key, slug in zip(links, slugs))
    assert hyphen == 186, hyphen
    english_addresses = {links[k] for k in english_keys if k in links}
    shared = sum(links[k] in english_addresses for k in LONG_KEYS)
    assert shared == 102, shared


def main():
    en = json.loads(EN_FILE.read_text(encoding="utf-8"))
    english_keys = list(en["messages"])
    links = build_links(english_keys)
    check(links, english_keys)
    text = json.dumps(dict(sorted(links.items())), indent=2, ensure_ascii=False)
    OUT_FILE.write_bytes((text.replace("\n", "\r\n") + "\r\n").encode("utf-8"))
    print(f"wrote {len(links)} help links to {OUT_FILE.relative_to(ROOT)}", file=sys.stderr)


if __name__ == "__main__":
    main()
