// The canonical-link check of the metadata analyzer.
#include <optional>
#include <string>
#include <vector>

#include "base/html/ascii_case.h"
#include "base/html/element.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/analyzers/metadata_analyzer.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin {
namespace {

using base::html::Element;

// True when one of the rel value's tokens, split at Unicode white space, is "canonical" in any
// ASCII case.
bool is_canonical_rel(std::string_view rel) {
  // `pos` moves on one code point per pass, while `token_start` stays at the first byte of the
  // current token.
  std::size_t token_start = 0;
  std::size_t pos = 0;
  for (;;) {
    // Saved before next_code_point moves `pos`, so the white space that ends a token stays out of
    // it, however many bytes it takes.
    const std::size_t token_end = pos;
    const bool at_end = pos == rel.size();
    if (!at_end && !base::is_white_space(base::next_code_point(rel, pos))) continue;
    // Two white space characters in a row give an empty token, which matches nothing.
    if (base::html::detail::equals_ascii_ci(rel.substr(token_start, token_end - token_start),
                                            "canonical")) {
      return true;
    }
    // Tested after the comparison, so that the last token counts too: in "alternate canonical" the
    // match comes at the end of the text.
    if (at_end) return false;
    token_start = pos;
  }
}

}  // namespace

void check_canonical_links(std::span<const base::html::Element> links, const base::Url& page_url,
                           std::vector<WarningOutput>& issues) {
  std::vector<std::string_view> hrefs;
  for (const Element& link : links) {
    // Both attributes are read unchecked: the caller must pass links that have a rel and an href.
    if (is_canonical_rel(*link.attr("rel"))) hrefs.push_back(*link.attr("href"));
  }
  if (hrefs.empty()) {
    issues.push_back(make_simple_warning("meta.missing_canonical"));
    return;
  }
  // Links are counted, not distinct targets: two with the same href still give a count of 2. The
  // first one is validated below either way.
  if (hrefs.size() > 1) {
    issues.push_back(
        make_warning("meta.multiple_canonical", {{"count", std::to_string(hrefs.size())}}));
  }
  validate_canonical_url(hrefs.front(), page_url, issues);
}

void validate_canonical_url(std::string_view href, const base::Url& page_url,
                            std::vector<WarningOutput>& issues) {
  if (base::trim_white_space(href).empty()) {
    issues.push_back(make_simple_warning("meta.canonical_empty"));
    return;
  }
  const std::string cleaned = clean_attribute_value(href);
  std::optional<base::Url> url = base::Url::parse(cleaned);
  // A relative href such as "/shoes" does not parse alone and takes its scheme from the page URL.
  if (!url) url = page_url.join(cleaned);
  if (!url) {
    issues.push_back(make_simple_warning("meta.canonical_invalid_format"));
    return;
  }
  if (url->fragment()) issues.push_back(make_simple_warning("meta.canonical_has_fragment"));
  if (url->query()) issues.push_back(make_simple_warning("meta.canonical_has_query"));
  if (url->scheme() != "https") issues.push_back(make_simple_warning("meta.canonical_not_https"));
}

}  // namespace tarvelin
