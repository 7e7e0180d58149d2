// The structured data that a page's markup carries: its JSON-LD script elements, and its
// microdata and RDFa items with their properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/html/element.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/structured_data_analysis.h"

namespace tarvelin {

// Microdata items nest at most this many levels, and RDFa items too: an itemscope element
// inside 32 others (a typeof element inside 32 others) is no item. Nesting without a bound
// would make the items of a page cost more than the page: every element lies in at most 32.
inline constexpr std::size_t kMaxItemNesting = 32;

// The property names and values that the microdata items of a page, and its RDFa items, may
// hold in all. An item's properties include those of the items nested in it, and an item
// nested in others is written again inside each, so a page of nested items holding long texts
// would otherwise yield records many times its own size. An item that no longer fits is left
// out.
inline constexpr std::uint64_t kMaxItemPropertyBytes = 16u << 20;

// An item and the raw itemtype (microdata) or typeof (RDFa) text it was recorded with.
template <typename Item>
struct TypedItem {
  Item item;
  std::string_view type;  // a view into the document
};

struct MarkupStructuredData {
  // "script[type='application/ld+json']", in document order.
  std::vector<base::html::Element> json_ld_scripts;
  // The elements with itemscope and itemtype, in document order. Each item's properties come
  // from all [itemprop] descendants; its nested items are the [itemscope][itemprop] elements
  // below it that no other such element encloses, each with its own nested items in turn.
  std::vector<TypedItem<MicrodataItem>> microdata_items;
  // The elements with typeof, in document order, with the properties of all [property]
  // descendants.
  std::vector<TypedItem<RdfaItem>> rdfa_items;
  // The items with a type left out: past the first `max_items` of their syntax, or without
  // room for their properties.
  std::size_t microdata_left_out = 0;
  std::size_t rdfa_left_out = 0;
};

// What find_markup_structured_data records of each syntax at most.
struct MarkupLimits {
  std::size_t max_items = SIZE_MAX;  // items with a type
  // Property names and values, those of nested items included.
  std::uint64_t property_bytes = kMaxItemPropertyBytes;
};

// Finds the page's JSON-LD scripts, and its microdata and RDFa items when asked to. Items nest
// at most kMaxItemNesting levels (an itemscope or typeof element inside that many others is no
// item); an item whose properties no longer fit its syntax's `limits.property_bytes` is left
// out, and so is every item with a type after the first `limits.max_items` of its syntax. The
// items with a type that are left out are counted. The items' nesting and their text values
// are read from the document in one walk, made only when the page has an itemscope or typeof
// element at all.
MarkupStructuredData find_markup_structured_data(const PageFacts& facts, bool microdata, bool rdfa,
                                                 const MarkupLimits& limits = {});

}  // namespace tarvelin
