// The catalogue texts and severities of the web-vitals, performance and mobile issues, byte
// for byte, with their placeholders filled.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "quarnel/issues/warning_output.h"

namespace tarvelin {
namespace {

// One catalogue entry and what it should turn into. The tables fill the fields by position, so
// their order here must match the rows: key, parameters, message, severity.
struct MessageCase {
  // Serves three purposes: it selects the catalogue entry, is expected back in the result, and
  // gives the test its name. It therefore has to be unique within a table.
  std::string key;
  // Pairs of placeholder name and value. Values are text even when they stand for numbers, such as
  // "3". An entry without placeholders gets an empty list.
  std::vector<MessageParam> params;
  // The finished text after filling, compared character for character, including quotes,
  // punctuation and trailing spaces.
  std::string message;
  Severity severity;
};

// gtest finds this through the argument's namespace, so it has to stay in the same one as the
// struct. With it a failure shows the readable key; without it gtest falls back to dumping the
// object's bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.key; }

// Holds no state. It exists so that the three tables below can feed the same test body, each under
// its own prefix, which also lets one group be selected with a test filter.
class TechnicalCheckMessages : public ::testing::TestWithParam<MessageCase> {};

// Each row goes through make_warning once, with no page and no analyzer involved. A failure here
// therefore points to the catalogue entry or to the filling of its placeholders, not to the check
// that would raise the issue.
TEST_P(TechnicalCheckMessages, MatchTheCatalogue) {
  const MessageCase& c = GetParam();
  const WarningOutput issue = make_warning(c.key, c.params);
  // These are expectations rather than assertions, so a row with both a wrong text and a wrong
  // severity shows both in one run.
  EXPECT_EQ(issue.message, c.message);
  // The key must come through unchanged, dots included, even though the test name below is built
  // from an altered copy.
  EXPECT_EQ(issue.key, c.key);
  EXPECT_EQ(issue.severity, c.severity);
  // Only the presence of a link is tested, not where it leads. Any entry added to the tables needs
  // one to pass.
  EXPECT_TRUE(issue.link) << "help link";
}

// Turns a key into a valid gtest name, where a dot is not allowed: "perf.font_display" becomes
// "perf_font_display". The result must stay unique within a table, so two keys that differ only in
// a dot against an underscore would clash, and gtest refuses duplicate names.
std::string case_name(const ::testing::TestParamInfo<MessageCase>& info) {
  std::string name = info.param.key;
  // The loop variable is a reference into the local copy, so the name changes in place while the
  // key in the parameter stays as it was.
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

// Short names for the three severities the tables use, which keep most rows compact.
constexpr Severity kLow = Severity::kLow;
constexpr Severity kMedium = Severity::kMedium;
constexpr Severity kHigh = Severity::kHigh;

// One address shared by many rows. Where the expected text contains "/a.js", the row shows that
// the placeholder was filled; where it doesn't, the row shows that a parameter without a place in
// the text is ignored.
const MessageParam kUrl{"url", "/a.js"};
// The number is passed as text and put in as it is, so "Found 3 inline event handlers" gets its
// digit straight from here.
const MessageParam kCount{"count", "3"};

// Rows with two parameters, such as the blocking resources, check that each value lands in its own
// place: "Found 3 render-blocking resources: a, b". The list is passed ready joined, and its comma
// is plain text to the filling. A size of "9" comes out as "9 bytes", with the unit supplied by
// the catalogue. This is the only one of the three tables with high severities.
INSTANTIATE_TEST_SUITE_P(
    WebVitals, TechnicalCheckMessages,
    ::testing::Values(
        MessageCase{"web_vitals.lcp_image_missing_loading",
                    {},
                    "LCP image missing loading attribute",
                    kLow},
        MessageCase{"web_vitals.lcp_image_missing_srcset",
                    {},
                    "LCP image missing srcset for responsive loading",
                    kLow},
        MessageCase{"web_vitals.lcp_video_missing_preload",
                    {},
                    "LCP video missing preload attribute",
                    kHigh},
        MessageCase{"web_vitals.lcp_text_missing_font_display",
                    {},
                    "LCP text element missing font-display strategy",
                    kHigh},
        MessageCase{"web_vitals.lcp_missing_preload", {}, "LCP element missing preload hint", kLow},
        MessageCase{"web_vitals.found_blocking_scripts",
                    {kCount},
                    "Found 3 render-blocking scripts",
                    kMedium},
        MessageCase{
            "web_vitals.found_inline_handlers", {kCount}, "Found 3 inline event handlers", kHigh},
        MessageCase{"web_vitals.heavy_computation",
                    {},
                    "Found potentially heavy computation in inline script",
                    kLow},
        MessageCase{"web_vitals.image_missing_dimensions",
                    {kUrl},
                    "Image missing explicit dimensions may cause layout shifts: /a.js",
                    kHigh},
        MessageCase{"web_vitals.dynamic_content_missing_dimensions",
                    {},
                    "Dynamic content container missing minimum dimensions",
                    kHigh},
        MessageCase{"web_vitals.font_missing_display",
                    {},
                    "Custom font missing font-display strategy",
                    kHigh},
        MessageCase{"web_vitals.async_resource_missing_lazy",
                    {},
                    "Asynchronously loaded resource missing loading='lazy' attribute",
                    kHigh},
        MessageCase{"web_vitals.found_blocking_resources",
                    {kCount, {"resources", "a, b"}},
                    "Found 3 render-blocking resources: a, b",
                    kMedium},
        MessageCase{"web_vitals.no_critical_css",
                    {},
                    "No critical CSS found for above-the-fold content",
                    kLow},
        MessageCase{"web_vitals.missing_preconnect",
                    {},
                    "Missing preconnect hints for critical domains",
                    kLow},
        MessageCase{"web_vitals.total_js_size_exceeds",
                    {{"size", "9"}},
                    "Total JavaScript size (9 bytes) exceeds recommended threshold",
                    kHigh},
        MessageCase{"web_vitals.potential_long_task",
                    {{"type", "for"}},
                    "Found potentially long task: loop/timer for",
                    kLow},
        MessageCase{"web_vitals.high_network_requests",
                    {kCount},
                    "High number of network requests (3)",
                    kHigh},
        MessageCase{"web_vitals.document_write_blocks_parsing",
                    {},
                    "Found document.write which blocks parsing",
                    kHigh},
        MessageCase{"web_vitals.large_dom_size",
                    {kCount},
                    "Large DOM size (3 elements) may impact performance",
                    kMedium},
        MessageCase{"web_vitals.found_third_party_scripts",
                    {kCount, {"scripts", "x"}},
                    "Found 3 third-party scripts: x",
                    kLow},
        MessageCase{"web_vitals.critical_resource_late",
                    {kUrl},
                    "Critical resource loaded late in the sequence: /a.js",
                    kHigh},
        MessageCase{"web_vitals.script_size_exceeds",
                    {kUrl},
                    "Script size exceeds threshold: /a.js",
                    kHigh},
        MessageCase{"web_vitals.script_missing_async_defer",
                    {kUrl},
                    "Script missing async or defer attribute: /a.js",
                    kMedium},
        MessageCase{
            "web_vitals.script_not_minified", {kUrl}, "Script may not be minified: /a.js", kHigh},
        MessageCase{"web_vitals.stylesheet_size_exceeds",
                    {kUrl},
                    "Stylesheet size exceeds threshold: /a.js",
                    kHigh},
        MessageCase{"web_vitals.stylesheet_missing_media",
                    {kUrl},
                    "Stylesheet missing media attribute: /a.js",
                    kLow},
        MessageCase{"web_vitals.stylesheet_not_minified",
                    {kUrl},
                    "Stylesheet may not be minified: /a.js",
                    kLow},
        MessageCase{
            "web_vitals.image_size_exceeds", {kUrl}, "Image size exceeds threshold: /a.js", kHigh},
        MessageCase{"web_vitals.image_missing_lazy_loading",
                    {kUrl},
                    "Image missing loading='lazy' attribute: /a.js",
                    kLow},
        MessageCase{"web_vitals.image_missing_srcset",
                    {kUrl},
                    "Image missing srcset attribute for responsive loading: /a.js",
                    kLow},
        MessageCase{"web_vitals.image_modern_format",
                    {kUrl},
                    "Image not using a modern format (WebP/AVIF): /a.js",
                    kLow},
        MessageCase{
            "web_vitals.font_size_exceeds", {kUrl}, "Font size exceeds threshold: /a.js", kHigh},
        MessageCase{"web_vitals.font_missing_crossorigin",
                    {},
                    "Font preload missing crossorigin attribute",
                    kHigh},
        MessageCase{"web_vitals.font_not_woff2",
                    {},
                    "Font not using optimal WOFF2 compression format",
                    kHigh},
        MessageCase{"web_vitals.total_page_size_exceeds",
                    {{"size", "9"}},
                    "Total page resource size (9 bytes) exceeds recommended threshold",
                    kHigh}),
    case_name);

// Severity belongs to the key, not to the wording. The text about missing image dimensions is the
// same as in the table above, but it is medium here and high there, and the font crossorigin text
// differs in the same way. Several rows pass an address that their text never shows, for example
// the blocking script and the print stylesheet. Long texts are split into adjacent literals, which
// the compiler joins without adding a space, so each piece has to carry its own. The preconnect
// row expects its link tag with plain angle brackets and quotes, which means the filling does not
// escape them.
INSTANTIATE_TEST_SUITE_P(
    Performance, TechnicalCheckMessages,
    ::testing::Values(
        MessageCase{"perf.script_preload_hint",
                    {kUrl},
                    "Consider adding preload hint for script: /a.js",
                    kMedium},
        MessageCase{"perf.script_blocking",
                    {kUrl},
                    "Synchronous script in head may impact First Paint - Add async or defer "
                    "attribute to prevent blocking the parser",
                    kMedium},
        MessageCase{"perf.module_async",
                    {kUrl},
                    "ES6 module scripts should use async to prevent blocking",
                    kMedium},
        MessageCase{"perf.critical_script_preload",
                    {kUrl},
                    "Critical script missing preload hint: /a.js",
                    kMedium},
        MessageCase{"perf.stylesheet_media",
                    {kUrl},
                    "Stylesheet without media query may block rendering - Add media=\"all\" or a "
                    "specific media query (e.g., media=\"screen\") to optimize loading",
                    kLow},
        MessageCase{
            "perf.critical_css_preload", {kUrl}, "Critical CSS missing preload hint: /a.js", kLow},
        MessageCase{"perf.print_stylesheet",
                    {kUrl},
                    "Print stylesheet should use media='print' and load asynchronously",
                    kMedium},
        MessageCase{"perf.lazy_load_image",
                    {kUrl},
                    "Image below the fold should use loading='lazy': /a.js",
                    kLow},
        MessageCase{"perf.responsive_image",
                    {kUrl},
                    "Image missing srcset/sizes attributes for responsive loading: /a.js",
                    kLow},
        MessageCase{"perf.image_dimensions",
                    {kUrl},
                    "Image missing explicit dimensions may cause layout shifts: /a.js",
                    kMedium},
        MessageCase{
            "perf.font_crossorigin", {kUrl}, "Font preload missing crossorigin attribute", kMedium},
        MessageCase{"perf.font_format",
                    {kUrl},
                    "Consider using WOFF2 format for better compression",
                    kMedium},
        MessageCase{"perf.font_display", {kUrl}, "Font missing font-display strategy", kMedium},
        MessageCase{"perf.critical_path",
                    {kCount},
                    "Critical rendering path contains 3 blocking resources - Consider inlining "
                    "critical CSS, deferring non-critical JS, and reducing the number of "
                    "render-blocking resources",
                    kLow},
        MessageCase{
            "perf.missing_preload", {kUrl}, "Critical resource missing preload hint: /a.js", kLow},
        // The domain fills both of its places.
        MessageCase{"perf.missing_preconnect",
                    {{"domain", "cdn.example"}},
                    "Missing preconnect hints for critical domains: cdn.example - Add <link "
                    "rel=\"preconnect\" href=\"https://cdn.example\" crossorigin>",
                    kLow},
        MessageCase{
            "perf.missing_cache_busting", {kUrl}, "Resource missing cache busting: /a.js", kLow},
        MessageCase{"perf.font_not_woff2",
                    {kUrl},
                    "Font not using optimal compression format: /a.js",
                    kMedium},
        MessageCase{
            "perf.image_not_optimized", {kUrl}, "Image not using optimal format: /a.js", kLow}),
    case_name);

// The touch target row has four different values, so a mix-up of width and height or of actual and
// minimum size would show: "(1 x 2) smaller than recommended (44 x 32)". Units again come from the
// text, which turns "12" into "12px" and "800" into "800px". The viewport width and scale values
// are passed but do not appear in their messages. In the last row the source is empty: the
// placeholder disappears, and the space after the colon stays, so the expected text ends in a
// blank that must not be trimmed.
INSTANTIATE_TEST_SUITE_P(
    Mobile, TechnicalCheckMessages,
    ::testing::Values(
        MessageCase{"mobile.missing_viewport", {}, "Missing viewport meta tag", kMedium},
        MessageCase{"mobile.viewport_width_small",
                    {{"width", "300"}},
                    "Viewport width too small for modern mobile devices",
                    kMedium},
        MessageCase{"mobile.viewport_scale_range",
                    {{"scale", "0"}},
                    "Viewport initial-scale out of reasonable range",
                    kMedium},
        MessageCase{"mobile.viewport_max_scale",
                    {{"scale", "1"}},
                    "maximum-scale too restrictive for accessibility",
                    kMedium},
        MessageCase{"mobile.viewport_no_zoom",
                    {},
                    "user-scalable=no prevents zooming and impacts accessibility",
                    kMedium},
        MessageCase{"mobile.touch_target_size",
                    {{"width", "1"}, {"height", "2"}, {"min_width", "44"}, {"min_height", "32"}},
                    "Touch target size (1 x 2) smaller than recommended (44 x 32)",
                    kLow},
        MessageCase{"mobile.touch_target_spacing",
                    {},
                    "Multiple touch targets without sufficient spacing",
                    kLow},
        MessageCase{"mobile.font_size_small_px",
                    {{"size", "12"}, {"min", "16"}},
                    "Font size too small for mobile: 12px (minimum 16px recommended)",
                    kMedium},
        MessageCase{"mobile.font_size_small_em",
                    {},
                    "Font size scaling too small for mobile readability",
                    kMedium},
        MessageCase{"mobile.font_size_small_percent",
                    {},
                    "Font size percentage too small for mobile readability",
                    kMedium},
        MessageCase{"mobile.media_query_device_width",
                    {},
                    "Using device-width instead of width in media queries",
                    kLow},
        MessageCase{"mobile.media_query_non_standard",
                    {{"breakpoint", "800"}},
                    "Non-standard breakpoint: 800px",
                    kLow},
        MessageCase{"mobile.media_query_missing",
                    {{"name", "phone"}, {"value", "480"}},
                    "Missing media query for phone breakpoint (480px)",
                    kLow},
        MessageCase{"mobile.lazy_loading", {kCount}, "Found 3 images without lazy loading", kLow},
        MessageCase{"mobile.blocking_resources",
                    {kCount},
                    "Found 3 render-blocking resources that may impact mobile performance",
                    kLow},
        MessageCase{"mobile.resource_no_lazy",
                    {{"type", "iframe"}, {"src", "/e"}},
                    "iframe without lazy loading: /e",
                    kLow},
        MessageCase{"mobile.no_resource_hints",
                    {},
                    "No resource hints (preload/prefetch) found for critical assets",
                    kLow},
        MessageCase{
            "mobile.no_service_worker", {}, "No service worker detected for offline support", kLow},
        MessageCase{"mobile.srcset_empty", {}, "Empty srcset attribute", kMedium},
        MessageCase{"mobile.srcset_missing_small",
                    {{"src", "a.jpg"}},
                    "Missing image variant for small mobile devices: a.jpg",
                    kMedium},
        MessageCase{"mobile.srcset_scaling",
                    {{"src", "a.jpg"}},
                    "Suboptimal image width progression: a.jpg",
                    kMedium},
        MessageCase{"mobile.srcset_missing_sizes",
                    {{"src", ""}},
                    "Missing sizes attribute for responsive images: ",
                    kMedium}),
    case_name);

}  // namespace
}  // namespace tarvelin
