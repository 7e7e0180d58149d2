// Whether a page ties itself to a known entity: sameAs links in its JSON-LD and, for articles,
// an author (visible as a byline too), a publisher and its dates.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/html/document.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin::ai_readiness {

// What the JSON-LD blocks of a page declare. A member counts when its value is a boolean, a
// number, a non-blank string or a non-empty array or object, at any depth of any block.
struct EntitySignals {
  std::vector<std::string> types;  // every "@type" string, in walk order, repeats kept
  bool has_author = false;
  bool has_publisher = false;
  bool has_date_published = false;
  bool has_date_modified = false;
  bool has_same_as = false;
  bool author_visible = false;  // a byline element carries non-blank text
};

EntitySignals collect_entity_signals(const PageFacts& facts);

// Adds the types and flags of one parsed JSON-LD value. Objects are visited in ascending byte
// order of their keys, each object's own "@type" before its members.
void walk_json_ld_entities(const nlohmann::json& value, EntitySignals& signals);

// Nothing for a page without any JSON-LD type. Otherwise "ai_readiness.no_same_as" without
// sameAs, and for the first article type: a missing author (or a declared author without a
// visible byline), publisher, datePublished and dateModified, in that order.
std::vector<WarningOutput> check_entities(const PageFacts& facts);

}  // namespace tarvelin::ai_readiness
