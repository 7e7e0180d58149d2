// The metadata checks of a page: meta tags and the essential ones, title, h1 count, canonical
// link, Open Graph and Twitter card tags, JSON-LD and schema.org microdata.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/html/element.h"
#include "base/json/json_value.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// The metadata check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kMetadataAnalyzerTable;

// A meta element as the checks read it: its trimmed, lower-cased name (or property) and its
// content as written.
struct MetaTag {
  std::string name;
  std::string content;

  friend bool operator==(const MetaTag&, const MetaTag&) = default;
};

// Open Graph or Twitter card tags: content by property name without its prefix.
using SocialTags = std::map<std::string, std::string, std::less<>>;

// Lives for one page. The lists hold what the last run found; the essential-tag check reads
// the meta names and the microdata check runs only while no JSON-LD item was accepted.
class MetadataAnalyzer final : public Analyzer {
 public:
  // What a switched-off flag gates is skipped and reports nothing.
  struct Checks {
    bool structured_data = true;  // JSON-LD and microdata
    bool open_graph = true;
    bool twitter_card = true;
    bool validation = true;  // required Open Graph, Twitter card and schema.org properties
  };

  MetadataAnalyzer() = default;
  explicit MetadataAnalyzer(Checks checks) : checks_(checks) {}

  // The page's issues in the order found. Never gives up on a page.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                     IssueSink& sink) override;

  // Reports one JSON-LD value (an item, an array of items or an "@graph" object) and records
  // every item with a usable "@type".
  void validate_json_ld_schema(const nlohmann::json& value, std::vector<WarningOutput>& issues);

  const std::vector<MetaTag>& meta_tags() const noexcept { return meta_tags_; }
  const SocialTags& open_graph() const noexcept { return open_graph_; }
  const SocialTags& twitter_card() const noexcept { return twitter_card_; }
  const std::vector<JsonValue>& structured_data() const noexcept { return structured_data_; }

 private:
  std::vector<WarningOutput> run(const PageFacts& facts, const base::Url& page_url);
  // Each check reads the elements of its kind that check() gathered, in document order.
  void check_meta_tags(std::span<const base::html::Element> elements,
                       std::vector<WarningOutput>& issues);
  void check_essential_tags(std::vector<WarningOutput>& issues) const;
  void check_open_graph(std::span<const base::html::Element> elements,
                        std::vector<WarningOutput>& issues);
  void check_twitter_card(std::span<const base::html::Element> elements,
                          std::vector<WarningOutput>& issues);
  void check_json_ld(std::span<const base::html::Element> scripts,
                     std::vector<WarningOutput>& issues);
  void check_microdata(std::span<const base::html::Element> elements,
                       std::vector<WarningOutput>& issues) const;

  Checks checks_;
  std::vector<MetaTag> meta_tags_;
  SocialTags open_graph_;
  SocialTags twitter_card_;
  std::vector<JsonValue> structured_data_;
};

// Reports a page without a canonical link or with several among the page's <link rel href>
// elements, and validates the first one.
void check_canonical_links(std::span<const base::html::Element> links, const base::Url& page_url,
                           std::vector<WarningOutput>& issues);

// Reports a canonical href that is blank, no URL even relative to the page, or a URL with a
// fragment, a query or a scheme other than https. Appends zero to three issues.
void validate_canonical_url(std::string_view href, const base::Url& page_url,
                            std::vector<WarningOutput>& issues);

}  // namespace tarvelin
