/*
 * Finds the elements that the mobile checks need in one walk of the page, then runs each check
 * over its own list and hands the issues to the sink. MobileAnalyzer::check drives this:
 * mobile_elements fills a MobileElements, and the check functions read it in a fixed order, which
 * is also the order of the issues. The checks share no state except the media query list, which
 * belongs to the analyzer and must be empty before the style sheets are read. Several checks read
 * attributes without testing for them, relying on the selectors that chose the elements.
 */
#include "quarnel/analyzers/mobile_analyzer.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/contains.h"
#include "base/html/node.h"
#include "base/html/selector.h"
#include "base/number.h"
#include "base/regex.h"
#include "quarnel/analyzers/responsive_image.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin {
namespace {
constexpr Category kMobileAnalyzerGates[] = {Category::kMobile};
// Apart from the srcset keys, which no check here names, each key is spelled again where its issue
// is made, so renaming one means changing both places.
constexpr IssueRule kMobileAnalyzerIssues[] = {
    {"mobile.missing_viewport", Severity::kMedium},
    {"mobile.viewport_width_small", Severity::kMedium},
    {"mobile.viewport_scale_range", Severity::kMedium},
    {"mobile.viewport_max_scale", Severity::kMedium},
    {"mobile.viewport_no_zoom", Severity::kMedium},
    {"mobile.touch_target_size", Severity::kLow},
    {"mobile.touch_target_spacing", Severity::kLow},
    {"mobile.font_size_small_px", Severity::kMedium},
    {"mobile.font_size_small_em", Severity::kMedium},
    {"mobile.font_size_small_percent", Severity::kMedium},
    {"mobile.media_query_device_width", Severity::kLow},
    {"mobile.media_query_non_standard", Severity::kLow},
    {"mobile.media_query_missing", Severity::kLow},
    {"mobile.lazy_loading", Severity::kLow},
    {"mobile.blocking_resources", Severity::kLow},
    {"mobile.resource_no_lazy", Severity::kLow},
    {"mobile.no_resource_hints", Severity::kLow},
    {"mobile.no_service_worker", Severity::kLow},
    {"mobile.srcset_empty", Severity::kMedium},
    {"mobile.srcset_missing_small", Severity::kMedium},
    {"mobile.srcset_scaling", Severity::kMedium},
    {"mobile.srcset_missing_sizes", Severity::kMedium},
};
}  // namespace

// A constexpr variable has internal linkage by default; the extern declaration in the header is
// what makes this one visible to other source files.
constexpr CheckTable kMobileAnalyzerTable = {
    "mobile", kMobileAnalyzerGates, kMobileAnalyzerIssues, {}};

namespace {

using base::contains;
using base::html::Document;
using base::html::Element;
using base::html::Selector;

// Both minimums are in px and must both be met: one short side is enough for an issue.
struct TouchTargetSize {
  std::string_view tag;
  std::uint32_t min_width;
  std::uint32_t min_height;
};

// The smallest comfortable touch target per tag name, in px. Links in pages are a elements,
// which have no row: the "link" row applies to a link element selected for its role.
constexpr std::array<TouchTargetSize, 5> kTouchTargetMinSizes = {{
    {"button", 44, 44},
    {"link", 44, 44},
    {"input", 44, 32},
    {"select", 44, 32},
    {"textarea", 44, 44},
}};

struct DeviceBreakpoint {
  std::string_view name;
  std::uint32_t width;
};

// Viewport widths of common devices, narrowest first; missing breakpoints are reported in
// this order.
constexpr std::array<DeviceBreakpoint, 6> kDeviceBreakpoints = {{
    {"small-phone", 320},
    {"phone", 480},
    {"large-phone", 576},
    {"tablet", 768},
    {"large-tablet", 992},
    {"desktop", 1200},
}};

// The widest srcset variant that counts as one for small devices: the "phone" breakpoint.
constexpr std::uint32_t kSmallDeviceWidth = 480;

// Viewport widths below this are too narrow for modern devices (0 reads as no width).
constexpr std::uint32_t kMinViewportWidth = 320;
// Both ends of the range pass: 0.1 and 10 are accepted.
constexpr float kMinInitialScale = 0.1f;
constexpr float kMaxInitialScale = 10.0f;
constexpr float kMinMaximumScale = 3.0f;
constexpr std::uint32_t kFullPercent = 100;
// The count from which blocking resources are reported: two pass, three do not.
constexpr std::size_t kBlockingResourcesReported = 3;
// Linked or clickable children of one parent from which they need spacing.
constexpr std::size_t kCrowdedTargets = 2;

// The tags whose sources should load lazily, in reporting order.
constexpr std::array<std::string_view, 4> kLazyLoadableTags = {"img", "video", "audio", "iframe"};

// Each list in document order; the selector each one stands for is named beside it.
struct MobileElements {
  std::optional<Element> viewport;  // the first "meta[name='viewport']"
  // "a, button, input, select, textarea, [role='button'], [role='link']"
  std::vector<Element> touch_targets;
  std::vector<Element> responsive_images;  // "img[srcset], source[srcset]"
  std::vector<Element> font_sizes;         // "[style*='font-size']"
  std::vector<Element> styles;             // "style"
  // A count is enough, as the one issue made from it names no image.
  std::size_t eager_images = 0;            // "img:not([loading='lazy'])"
  // "head > link[rel='stylesheet']:not([media='print']),
  // head > script:not([async]):not([defer])"
  std::size_t head_blocking = 0;
  // "img[src]", "video[src]", "audio[src]", "iframe[src]", one list per tag in that order.
  std::array<std::vector<Element>, kLazyLoadableTags.size()> lazy_loadable;
  bool has_resource_hints = false;  // "link[rel='preload'], link[rel='prefetch']"
  std::vector<Element> scripts;     // "script"
};

// Members are initialised in the order of declaration, and `any` reads the others, so it has to
// stay last. A selector added here must also go into `any`, or the walk does not visit its
// elements and its list stays empty.
struct MobileSelectors {
  const Selector& viewport = Selector::builtin("meta[name='viewport']");
  const Selector& touch_target =
      Selector::builtin("a, button, input, select, textarea, [role='button'], [role='link']");
  const Selector& responsive_image = Selector::builtin("img[srcset], source[srcset]");
  const Selector& font_size = Selector::builtin("[style*='font-size']");
  const Selector& style = Selector::builtin("style");
  const Selector& eager_image = Selector::builtin("img:not([loading='lazy'])");
  const Selector& head_blocking = Selector::builtin(
      "head > link[rel='stylesheet']:not([media='print']), "
      "head > script:not([async]):not([defer])");
  // The order must follow kLazyLoadableTags: the index into this array picks the tag name shown in
  // the issue.
  const std::array<const Selector*, kLazyLoadableTags.size()> lazy_loadable = {
      &Selector::builtin("img[src]"), &Selector::builtin("video[src]"),
      &Selector::builtin("audio[src]"), &Selector::builtin("iframe[src]")};
  const Selector& resource_hint = Selector::builtin("link[rel='preload'], link[rel='prefetch']");
  const Selector& script = Selector::builtin("script");
  const Selector any =
      Selector::any_of({viewport, touch_target, responsive_image, font_size, style, eager_image,
                        head_blocking, *lazy_loadable[0], *lazy_loadable[1], *lazy_loadable[2],
                        *lazy_loadable[3], resource_hint, script});
};

// The elements of every step, found in one walk of the document.
MobileElements mobile_elements(const PageFacts& facts) {
  // Built on the first call and kept, so later pages do not combine the selectors again.
  static const MobileSelectors s;
  MobileElements found;
  for (const Element& element : facts.select(s.any)) {
    // The tests are independent, with no else between them, because one element can belong to
    // several lists: an img with src, srcset and an inline font-size lands in three and, unless it
    // loads lazily, is counted as eager too. For the viewport the first match wins and later ones
    // are ignored.
    if (!found.viewport && s.viewport.matches(element)) found.viewport = element;
    if (s.touch_target.matches(element)) found.touch_targets.push_back(element);
    if (s.responsive_image.matches(element)) found.responsive_images.push_back(element);
    if (s.font_size.matches(element)) found.font_sizes.push_back(element);
    if (s.style.matches(element)) found.styles.push_back(element);
    if (s.eager_image.matches(element)) ++found.eager_images;
    if (s.head_blocking.matches(element)) ++found.head_blocking;
    for (std::size_t i = 0; i < kLazyLoadableTags.size(); ++i) {
      if (s.lazy_loadable[i]->matches(element)) found.lazy_loadable[i].push_back(element);
    }
    if (s.resource_hint.matches(element)) found.has_resource_hints = true;
    if (s.script.matches(element)) found.scripts.push_back(element);
  }
  return found;
}

// Text such as "auto" and numbers too large for 32 bits both read as 0, which callers treat as no
// size.
std::uint32_t integer_or_zero(std::string_view text) {
  return base::parse_strict_u32(text).value_or(0);
}

// A scale that does not read counts as 0, which the range tests report.
float scale_or_zero(std::string_view text) { return base::parse_strict_f32(text).value_or(0.0f); }

std::string scale_text(float scale) { return base::format_float(scale, base::FloatStyle::kPlain); }

// Goes through the settings in the order written, and a setting that appears twice is judged
// twice. With "width=300, initial-scale=1, user-scalable=no" the width is reported as below 320,
// the scale passes, and the last setting gives the zoom issue.
void check_viewport(const std::optional<Element>& viewport, IssueSink& issues) {
  // A match fills at most one of the four groups, which is what the chain of tests below relies
  // on. "width=device-width" fills none and so passes without an issue.
  static const base::Regex& settings = base::Regex::builtin(
      R"(width=(?:device-width|(\d+))|initial-scale=([0-9.]+)|maximum-scale=([0-9.]+)|user-scalable=(no|0))");
  if (!viewport) {
    issues.add(make_simple_warning("mobile.missing_viewport"));
    return;
  }
  const std::optional<std::string_view> content = viewport->attr("content");
  // A viewport element without a content attribute gives no issue: it is neither missing nor
  // wrong.
  if (!content) return;
  for (const base::Captures& setting : settings.captures_all(*content)) {
    if (const std::optional<base::Match> width = setting.group(1)) {
      const std::optional<std::uint32_t> value = base::parse_strict_u32(width->text);
      // A width too large to parse has no value and is passed over, as is 0.
      if (value && *value >= 1 && *value < kMinViewportWidth) {
        issues.add(
            make_warning("mobile.viewport_width_small", {{"width", std::to_string(*value)}}));
      }
    } else if (const std::optional<base::Match> initial = setting.group(2)) {
      // Text like "1.2.3" fits the pattern but is no number; it becomes 0 and is reported with
      // that scale.
      const float scale = scale_or_zero(initial->text);
      if (scale < kMinInitialScale || scale > kMaxInitialScale) {
        issues.add(make_warning("mobile.viewport_scale_range", {{"scale", scale_text(scale)}}));
      }
    } else if (const std::optional<base::Match> maximum = setting.group(3)) {
      const float scale = scale_or_zero(maximum->text);
      // There is only a lower limit here: 3 passes, 2.5 is reported.
      if (scale < kMinMaximumScale) {
        issues.add(make_warning("mobile.viewport_max_scale", {{"scale", scale_text(scale)}}));
      }
    } else if (setting.group(4)) {
      issues.add(make_simple_warning("mobile.viewport_no_zoom"));
    }
  }
}

// Returns a pointer into the constant table, or null for a tag without a row, such as a div chosen
// for its role.
const TouchTargetSize* touch_target_min_size(std::string_view tag) {
  for (const TouchTargetSize& size : kTouchTargetMinSizes) {
    if (size.tag == tag) return &size;
  }
  return nullptr;
}

// The width and height an inline style sets in px, the last of each winning; unanchored, so
// max-width and line-height count too.
std::pair<std::uint32_t, std::uint32_t> style_size(std::string_view style) {
  // Digits must run straight into "px", so "44.5px" is not read and leaves the side at 0. In
  // "width: 40px; max-width: 300px" both declarations match and the width ends as 300.
  static const base::Regex& size = base::Regex::builtin(R"((width|height):\s*(\d+)px)");
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (style.empty()) return {width, height};
  for (const base::Captures& declaration : size.captures_all(style)) {
    const std::uint32_t value = integer_or_zero(declaration.group(2)->text);
    (declaration.group(1)->text == "width" ? width : height) = value;
  }
  return {width, height};
}

// How many children of each parent carry an href or an onclick, counted once per parent so
// that a list of thousands of links costs one pass over it.
class ClickableChildren {
 public:
  std::size_t count(const Element& parent) {
    // The insertion doubles as the test for a first visit: a parent already in the map skips the
    // walk and returns its stored count, even when that is 0.
    auto [entry, inserted] = counts_.try_emplace(parent, 0);
    if (inserted) {
      for (const base::html::Node child : parent.children()) {
        const std::optional<Element> element = child.as_element();
        // A child with both attributes counts once. A button without onclick does not count,
        // though it is a touch target itself.
        if (element && (element->has_attr("href") || element->has_attr("onclick"))) {
          ++entry->second;
        }
      }
    }
    return entry->second;
  }

 private:
  // Keyed by node, and valid as long as the document does not change; check_touch_targets makes a
  // new one for each call.
  std::unordered_map<base::html::Node, std::size_t, base::html::NodeHash> counts_;
};

// The size a touch target shows in markup: its inline style's width and height in px, else,
// when the style sets neither, its width and height attributes.
std::pair<std::uint32_t, std::uint32_t> touch_target_size(const Element& target,
                                                          std::string_view style) {
  auto [width, height] = style_size(style);
  // Both sides must be 0 before the attributes are read. A style of "width: 50px" with a height
  // attribute of 50 therefore gives 50 by 0.
  if (width == 0 && height == 0) {
    width = integer_or_zero(target.attr("width").value_or(""));
    height = integer_or_zero(target.attr("height").value_or(""));
  }
  return {width, height};
}

// Runs two separate tests per target, so one target can get both a size issue and a spacing issue.
void check_touch_targets(const std::vector<Element>& targets, IssueSink& issues) {
  ClickableChildren clickable;
  // One text for every crowded target: built once, copied for each.
  std::optional<WarningOutput> spacing;
  for (const Element& target : targets) {
    const std::string_view style = target.attr("style").value_or("");
    // Tags without a row, a elements among them, skip the size test but still reach the spacing
    // test.
    if (const TouchTargetSize* min = touch_target_min_size(target.name())) {
      const auto [width, height] = touch_target_size(target, style);
      // A target that declares no size counts as 0 by 0 and is reported. The limits themselves
      // pass: an input of 44 by 32 gives no issue.
      if (width < min->min_width || height < min->min_height) {
        issues.add(make_warning("mobile.touch_target_size",
                                {{"width", std::to_string(width)},
                                 {"height", std::to_string(height)},
                                 {"min_width", std::to_string(min->min_width)},
                                 {"min_height", std::to_string(min->min_height)}}));
      }
    }
    const std::optional<Element> parent = target.parent_element();
    // The parent test comes first, as count needs an element to walk. Spacing is looked for in the
    // target's own inline style, where any mention of margin or padding will do, "margin-top"
    // included.
    if (parent && clickable.count(*parent) >= kCrowdedTargets && !contains(style, "margin") &&
        !contains(style, "padding")) {
      if (!spacing) spacing = make_simple_warning("mobile.touch_target_spacing");
      issues.add(*spacing);
    }
  }
}

void check_responsive_images(const std::vector<Element>& images, IssueSink& issues) {
  for (const Element& image : images) {
    // The srcset is read without a test because the selector requires it; src and sizes may be
    // absent and are passed on as optionals.
    ResponsiveImage checked = check_responsive_image(*image.attr("srcset"), image.attr("src"),
                                                     image.attr("sizes"), kSmallDeviceWidth);
    // The result is local to this pass, so its issues can be moved out.
    for (WarningOutput& issue : checked.issues) issues.add(std::move(issue));
  }
}

void check_font_sizes(const std::vector<Element>& elements, std::uint32_t min_font_size_px,
                      IssueSink& issues) {
  // A unit must follow the digits: fractions (0.875em) and other units (14pt) do not match.
  static const base::Regex& font_size = base::Regex::builtin(R"(font-size:\s*(\d+)(px|em|rem|%))");
  for (const Element& element : elements) {
    // The selector guarantees the style attribute but not a size the pattern can read, hence the
    // test that follows.
    const std::optional<base::Captures> size = font_size.captures(*element.attr("style"));
    if (!size) continue;
    const std::uint32_t value = integer_or_zero(size->group(1)->text);
    const std::string_view unit = size->group(2)->text;
    if (unit == "px") {
      // The minimum itself passes: with 16, a size of 14px is reported and 16px is not.
      if (value < min_font_size_px) {
        issues.add(make_warning(
            "mobile.font_size_small_px",
            {{"size", std::to_string(value)}, {"min", std::to_string(min_font_size_px)}}));
      }
    } else if (unit == "em" || unit == "rem") {
      // The value is a whole number, so 0 is the one size below 1 that gets here.
      if (value < 1) issues.add(make_simple_warning("mobile.font_size_small_em"));
    } else if (value < kFullPercent) {
      // Only "%" is left at this point, and 100 itself passes.
      issues.add(make_simple_warning("mobile.font_size_small_percent"));
    }
  }
}

// Takes exact widths alone: 768 is a device breakpoint, 769 is not.
bool is_device_breakpoint(std::uint32_t width) {
  for (const DeviceBreakpoint& breakpoint : kDeviceBreakpoints) {
    if (breakpoint.width == width) return true;
  }
  return false;
}

// Works in two passes. The first records and judges every header; the second needs the complete
// list, since a breakpoint counts as present when any sheet has it. `queries` must come in empty,
// or leftover entries would count as breakpoints of this page.
void check_media_queries(const std::vector<Element>& styles, std::vector<MediaQuery>& queries,
                         IssueSink& issues) {
  static const base::Regex& header = base::Regex::builtin(R"(@media[^{]+\{)");
  static const base::Regex& min_width = base::Regex::builtin(R"(min-width:\s*(\d+)px)");
  for (const Element& style : styles) {
    const std::string sheet = style.inner_html();
    for (const base::Match& match : header.find_all(sheet)) {
      // The header gets a string of its own because the query outlives `sheet`, which is destroyed
      // after each style element.
      MediaQuery query{std::string(match.text), std::nullopt, {}};
      if (const std::optional<base::Captures> width = min_width.captures(match.text)) {
        // A number too large for 32 bits leaves the breakpoint unset, so it is neither reported as
        // non-standard nor counted as covering a width.
        query.breakpoint = base::parse_strict_u32(width->group(1)->text);
      }
      if (contains(query.query, "min-device-width") || contains(query.query, "max-device-width")) {
        query.issues.push_back(make_simple_warning("mobile.media_query_device_width"));
      }
      if (query.breakpoint && !is_device_breakpoint(*query.breakpoint)) {
        query.issues.push_back(make_warning("mobile.media_query_non_standard",
                                            {{"breakpoint", std::to_string(*query.breakpoint)}}));
      }
      // Copied to the sink, not moved, as the stored query keeps its issues; the query itself is
      // moved only after this loop.
      for (const WarningOutput& issue : query.issues) issues.add(issue);
      queries.push_back(std::move(query));
    }
  }
  std::unordered_set<std::uint32_t> covered;
  for (const MediaQuery& query : queries) {
    if (query.breakpoint) covered.insert(*query.breakpoint);
  }
  for (const DeviceBreakpoint& breakpoint : kDeviceBreakpoints) {
    // With min-widths of 768 and 1200 present, four widths are reported: 320, 480, 576 and 992. A
    // page with no media queries gets all six.
    if (covered.contains(breakpoint.width)) continue;
    issues.add(
        make_warning("mobile.media_query_missing",
                     {{"name", breakpoint.name}, {"value", std::to_string(breakpoint.width)}}));
  }
}

void check_loading(const MobileElements& elements, IssueSink& issues) {
  // Overlaps with the list per tag below: an img with a src and no loading attribute adds to this
  // count and, unless its source is a data URL, gets its own issue too. One with loading "eager"
  // is only counted here.
  if (elements.eager_images > 0) {
    issues.add(
        make_warning("mobile.lazy_loading", {{"count", std::to_string(elements.eager_images)}}));
  }
  if (elements.head_blocking >= kBlockingResourcesReported) {
    issues.add(make_warning("mobile.blocking_resources",
                            {{"count", std::to_string(elements.head_blocking)}}));
  }
  for (std::size_t i = 0; i < kLazyLoadableTags.size(); ++i) {
    for (const Element& element : elements.lazy_loadable[i]) {
      // The selectors for these lists all require src, so the attribute is present.
      const std::string src = clean_attribute_value(*element.attr("src"));
      // Any loading attribute, "eager" included, is a choice made.
      if (!src.starts_with("data:") && !element.has_attr("loading")) {
        issues.add(make_warning("mobile.resource_no_lazy",
                                {{"type", kLazyLoadableTags[i]}, {"src", src}}));
      }
    }
  }
  if (!elements.has_resource_hints) {
    issues.add(make_simple_warning("mobile.no_resource_hints"));
  }
  bool service_worker = false;
  for (const Element& script : elements.scripts) {
    // Looks at the text inside script elements; a registration in an external script is not seen.
    // One mention is enough, so the search stops there.
    if (contains(script.inner_html(), "serviceWorker")) {
      service_worker = true;
      break;
    }
  }
  if (!service_worker) issues.add(make_simple_warning("mobile.no_service_worker"));
}

}  // namespace

std::optional<AnalyzerError> MobileAnalyzer::check(const PageFacts& facts, const base::Url&,
                                                   IssueSink& issues) {
  // Cleared first, so that a second run does not add to the queries of the first or take their
  // breakpoints as its own.
  media_queries.clear();
  const MobileElements elements = mobile_elements(facts);
  check_viewport(elements.viewport, issues);
  check_touch_targets(elements.touch_targets, issues);
  check_responsive_images(elements.responsive_images, issues);
  check_font_sizes(elements.font_sizes, min_font_size_px, issues);
  check_media_queries(elements.styles, media_queries, issues);
  // The switch turns off the whole group, including the service worker and resource hint issues.
  if (check_resource_loading) check_loading(elements, issues);
  return std::nullopt;
}

}  // namespace tarvelin
