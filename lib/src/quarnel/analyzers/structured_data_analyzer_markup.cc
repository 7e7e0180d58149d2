#include "quarnel/analyzers/structured_data_analyzer_markup.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/html/selector.h"
#include "quarnel/extraction/node_walk.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin {
namespace {

using base::html::Element;

constexpr std::uint32_t kNone = UINT32_MAX;

// Where one property value comes from. Values are built only for the items that are
// recorded; until then only their length is known.
struct PropertySource {
  enum class Kind : std::uint8_t { kAttribute, kCleanedAttribute, kText };

  Element element;
  Kind kind = Kind::kText;
  std::string_view attribute;  // the raw value, for the attribute kinds
  std::uint64_t bytes = 0;     // the value's length; for a cleaned attribute its raw length
};

struct ItemDraft {
  std::string_view type;  // the raw itemtype or typeof
  bool has_type = false;
  bool has_itemprop = false;
  std::map<std::string_view, std::uint32_t> properties;  // name to source; a later one wins
  std::vector<std::uint32_t> nested;                     // microdata only, in document order
  std::uint64_t bytes = 0;  // names and values, with those of the nested items
};

// The items of one syntax while the walk goes on.
struct ItemWalk {
  std::vector<PropertySource> sources;
  std::vector<ItemDraft> items;
  std::vector<std::uint32_t> open;  // the open items, outermost first
  std::size_t scope_depth = 0;      // open itemscope or typeof elements, items or not

  // A property of every open item. A value that is the element's text has its length known
  // only once the element closes: `text_source` then names the source to complete.
  void add_property(std::string_view name, PropertySource source, std::uint32_t& text_source) {
    const auto index = static_cast<std::uint32_t>(sources.size());
    if (source.kind == PropertySource::Kind::kText) text_source = index;
    sources.push_back(source);
    for (const std::uint32_t item : open) items[item].properties.insert_or_assign(name, index);
  }

  // A new item for an element that opens a scope, when it is not nested too deep.
  std::optional<std::uint32_t> open_item(ItemDraft draft) {
    ++scope_depth;
    if (scope_depth > kMaxItemNesting) return std::nullopt;
    const auto index = static_cast<std::uint32_t>(items.size());
    items.push_back(std::move(draft));
    open.push_back(index);
    return index;
  }

  // Sums the bytes of every item; nested items come later in document order than the items
  // they are nested in.
  void count_bytes() {
    for (std::size_t i = items.size(); i-- > 0;) {
      ItemDraft& item = items[i];
      for (const auto& [name, source] : item.properties) {
        item.bytes += name.size() + sources[source].bytes;
      }
      for (const std::uint32_t nested : item.nested) item.bytes += items[nested].bytes;
    }
  }
};

// What the walk keeps per open element.
struct Frame {
  std::uint64_t text_bytes = 0;                                // the text below the element so far
  std::array<std::uint32_t, 2> text_sources = {kNone, kNone};  // microdata, RDFa
  std::array<bool, 2> scopes = {false, false};
  std::array<bool, 2> items = {false, false};
};

// The attributes that make an element part of the structured data, read in one pass.
struct MarkupAttributes {
  std::optional<std::string_view> itemprop;
  std::optional<std::string_view> itemtype;
  bool itemscope = false;
  std::optional<std::string_view> property;
  std::optional<std::string_view> type_of;
};

// HTML attribute names are in lower case as parsed, and the names of foreign elements compare
// exactly, so exact comparison finds the attributes that attr() would.
MarkupAttributes markup_attributes(const Element& element) {
  MarkupAttributes found;
  for (const base::html::Attribute attribute : element.attributes()) {
    if (!attribute.prefix.empty()) continue;
    const std::string_view name = attribute.name;
    if (name == "itemprop") {
      found.itemprop = attribute.value;
    } else if (name == "itemtype") {
      found.itemtype = attribute.value;
    } else if (name == "itemscope") {
      found.itemscope = true;
    } else if (name == "property") {
      found.property = attribute.value;
    } else if (name == "typeof") {
      found.type_of = attribute.value;
    }
  }
  return found;
}

PropertySource attribute_source(const Element& element, std::string_view attribute,
                                PropertySource::Kind kind) {
  const std::string_view value = element.attr(attribute).value_or("");
  return {element, kind, value, value.size()};
}

// A microdata value by the element's tag: an attribute, or the element's text.
PropertySource microdata_source(const Element& element) {
  using Kind = PropertySource::Kind;
  const std::string_view tag = element.name();
  if (tag == "meta") return attribute_source(element, "content", Kind::kAttribute);
  if (tag == "a" || tag == "link")
    return attribute_source(element, "href", Kind::kCleanedAttribute);
  if (tag == "img") return attribute_source(element, "src", Kind::kCleanedAttribute);
  if (tag == "time") return attribute_source(element, "datetime", Kind::kAttribute);
  return {element, Kind::kText, {}, 0};
}

// An RDFa value: the content attribute when there is one, else the element's text.
PropertySource rdfa_source(const Element& element) {
  if (element.has_attr("content")) {
    return attribute_source(element, "content", PropertySource::Kind::kAttribute);
  }
  return {element, PropertySource::Kind::kText, {}, 0};
}

// Builds the values of the recorded items, each source at most once.
class ValueBuilder {
 public:
  explicit ValueBuilder(const ItemWalk& walk) : walk_(walk), values_(walk.sources.size()) {}

  std::map<std::string, std::string> properties(const ItemDraft& item) {
    std::map<std::string, std::string> properties;
    for (const auto& [name, source] : item.properties) {
      properties.emplace(std::string(name), value(source));
    }
    return properties;
  }

 private:
  const std::string& value(std::uint32_t index) {
    std::optional<std::string>& value = values_[index];
    if (value) return *value;
    const PropertySource& source = walk_.sources[index];
    switch (source.kind) {
      case PropertySource::Kind::kAttribute:
        value = std::string(source.attribute);
        break;
      case PropertySource::Kind::kCleanedAttribute:
        value = clean_attribute_value(source.attribute);
        break;
      case PropertySource::Kind::kText:
        value = collect_element_text(source.element);
        break;
    }
    return *value;
  }

  const ItemWalk& walk_;
  std::vector<std::optional<std::string>> values_;
};

// Nesting is at most kMaxItemNesting deep, so the recursion is too.
MicrodataItem build_microdata_item(const ItemWalk& walk, std::uint32_t index,
                                   ValueBuilder& values) {
  const ItemDraft& draft = walk.items[index];
  MicrodataItem item;
  item.properties = values.properties(draft);
  item.nested_items.reserve(draft.nested.size());
  for (const std::uint32_t nested : draft.nested) {
    item.nested_items.push_back(build_microdata_item(walk, nested, values));
  }
  return item;
}

// The items with a type, in document order, leaving out (and counting) each that no longer
// fits the byte bound or comes after the item limit.
template <typename Item, typename Build>
std::vector<TypedItem<Item>> record_items(ItemWalk& walk, const MarkupLimits& limits,
                                          std::size_t& left_out, Build build) {
  walk.count_bytes();
  ValueBuilder values(walk);
  std::vector<TypedItem<Item>> recorded;
  std::uint64_t room = limits.property_bytes;
  for (std::uint32_t i = 0; i < walk.items.size(); ++i) {
    const ItemDraft& draft = walk.items[i];
    if (!draft.has_type) continue;
    if (recorded.size() == limits.max_items || draft.bytes > room) {
      ++left_out;
      continue;
    }
    room -= draft.bytes;
    recorded.push_back({build(i, values), draft.type});
  }
  return recorded;
}

}  // namespace

MarkupStructuredData find_markup_structured_data(const PageFacts& facts, bool microdata, bool rdfa,
                                                 const MarkupLimits& limits) {
  using base::html::Selector;
  static const Selector& json_ld = Selector::builtin("script[type='application/ld+json']");
  // The elements that open an item of the syntaxes asked for, found in one pass over the
  // page's elements. The selectors' HTML attribute names compare in any case, the walk's
  // exactly: they find every element the walk takes for an item, and at worst a few it does
  // not.
  static const Selector& any_scope = Selector::builtin("[itemscope], [typeof]");
  static const Selector& microdata_scope = Selector::builtin("[itemscope]");
  static const Selector& rdfa_scope = Selector::builtin("[typeof]");
  constexpr std::size_t kMicrodata = 0;
  constexpr std::size_t kRdfa = 1;

  MarkupStructuredData found;
  found.json_ld_scripts = facts.select(json_ld);
  if (!microdata && !rdfa) return found;
  // Without an element that opens an item, no property has an item to go to.
  const Selector& scope = !rdfa ? microdata_scope : !microdata ? rdfa_scope : any_scope;
  if (!facts.select_first(scope)) return found;
  std::array<ItemWalk, 2> walks;
  std::vector<Frame> frames;
  walk_elements_and_text(
      facts.document().root(),
      [&](const Element& element) {
        Frame& frame = frames.emplace_back();
        const MarkupAttributes attributes = markup_attributes(element);
        ItemWalk& items = walks[kMicrodata];
        if (microdata && attributes.itemprop && !items.open.empty()) {
          items.add_property(*attributes.itemprop, microdata_source(element),
                             frame.text_sources[kMicrodata]);
        }
        if (microdata && attributes.itemscope) {
          frame.scopes[kMicrodata] = true;
          ItemDraft draft;
          draft.type = attributes.itemtype.value_or("");
          draft.has_type = attributes.itemtype.has_value();
          draft.has_itemprop = attributes.itemprop.has_value();
          const std::optional<std::uint32_t> index = items.open_item(std::move(draft));
          if (index) {
            frame.items[kMicrodata] = true;
            if (attributes.itemprop) {
              // Nested in each enclosing item up to the nearest one that is a nested item
              // itself, which then holds it.
              for (std::size_t level = items.open.size() - 1; level-- > 0;) {
                ItemDraft& enclosing = items.items[items.open[level]];
                enclosing.nested.push_back(*index);
                if (enclosing.has_itemprop) break;
              }
            }
          }
        }
        ItemWalk& rdfa_items = walks[kRdfa];
        if (rdfa && attributes.property && !rdfa_items.open.empty()) {
          rdfa_items.add_property(*attributes.property, rdfa_source(element),
                                  frame.text_sources[kRdfa]);
        }
        if (rdfa && attributes.type_of) {
          frame.scopes[kRdfa] = true;
          ItemDraft draft;
          draft.type = *attributes.type_of;
          draft.has_type = true;
          frame.items[kRdfa] = rdfa_items.open_item(std::move(draft)).has_value();
        }
        return true;
      },
      [&](const Element&) {
        const Frame frame = frames.back();
        frames.pop_back();
        for (std::size_t syntax : {kMicrodata, kRdfa}) {
          ItemWalk& items = walks[syntax];
          if (frame.text_sources[syntax] != kNone) {
            items.sources[frame.text_sources[syntax]].bytes = frame.text_bytes;
          }
          if (frame.items[syntax]) items.open.pop_back();
          if (frame.scopes[syntax]) --items.scope_depth;
        }
        if (!frames.empty()) frames.back().text_bytes += frame.text_bytes;
      },
      [&](std::string_view text) {
        if (!frames.empty()) frames.back().text_bytes += text.size();
      });

  ItemWalk& microdata_walk = walks[kMicrodata];
  found.microdata_items =
      record_items<MicrodataItem>(microdata_walk, limits, found.microdata_left_out,
                                  [&](std::uint32_t index, ValueBuilder& values) {
                                    return build_microdata_item(microdata_walk, index, values);
                                  });
  ItemWalk& rdfa_walk = walks[kRdfa];
  found.rdfa_items = record_items<RdfaItem>(
      rdfa_walk, limits, found.rdfa_left_out, [&](std::uint32_t index, ValueBuilder& values) {
        return RdfaItem{values.properties(rdfa_walk.items[index]), {}};
      });
  return found;
}

}  // namespace tarvelin
