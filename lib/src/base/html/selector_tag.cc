#include "base/html/selector_tag.h"

#include <myhtml/tag.h>

#include "base/html/ascii_case.h"
#include "base/html/selector_model.h"

namespace tarvelin::base::html::detail {

static_assert(MyHTML_TAG_LAST_ENTRY <= kBuiltinTagSlots);

// Parsing a selector is rare next to matching it, so a scan of the table does.
std::size_t builtin_tag_id(std::string_view name) noexcept {
  for (std::size_t id = 0; id < MyHTML_TAG_LAST_ENTRY; ++id) {
    const myhtml_tag_context_t* tag = myhtml_tag_static_get_by_id(id);
    if (tag != nullptr && tag->name != nullptr &&
        std::string_view(tag->name, tag->name_length) == name) {
      return id;
    }
  }
  return kNoBuiltinTag;
}

std::uint64_t attribute_name_bit(std::string_view name) noexcept {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(ascii_lower(c))) * 16777619u;
  return std::uint64_t{1} << (hash & 63);
}

namespace {

// The bits of the attributes the subject compound tests: "id" for an id, "class" for a class.
std::uint64_t required_attributes(const Compound& subject) noexcept {
  std::uint64_t required = 0;
  if (!subject.ids.empty()) required |= attribute_name_bit("id");
  if (!subject.classes.empty()) required |= attribute_name_bit("class");
  for (const AttributeTest& test : subject.attributes) {
    required |= attribute_name_bit(test.lower_name);
  }
  return required;
}

}  // namespace

SubjectIndex index_subjects(const SelectorList& list) {
  SubjectIndex index;
  // The ids an alternative's subject names: a name that no built-in tag has never matches an
  // element with a built-in id.
  const auto subject_ids = [&](std::size_t alternative) {
    const Compound& subject = list.alternatives[alternative].compounds.back();
    std::array<std::size_t, 2> ids = {subject.type_id, subject.type_lower_id};
    if (ids[1] == ids[0]) ids[1] = kNoBuiltinTag;
    return ids;
  };
  std::array<std::uint32_t, kBuiltinTagSlots + 1> counts{};
  for (std::size_t i = 0; i < list.alternatives.size(); ++i) {
    const Compound& subject = list.alternatives[i].compounds.back();
    if (subject.type_name.empty()) {
      index.untyped.push_back(i);
      index.untyped_required.push_back(required_attributes(subject));
      continue;
    }
    for (const std::size_t id : subject_ids(i)) {
      if (id != kNoBuiltinTag) ++counts[id + 1];
    }
  }
  for (std::size_t id = 0; id < kBuiltinTagSlots; ++id) {
    index.typed_starts[id + 1] = index.typed_starts[id] + counts[id + 1];
  }
  index.typed.resize(index.typed_starts[kBuiltinTagSlots]);
  std::array<std::uint32_t, kBuiltinTagSlots + 1> next = index.typed_starts;
  for (std::size_t i = 0; i < list.alternatives.size(); ++i) {
    if (list.alternatives[i].compounds.back().type_name.empty()) continue;
    for (const std::size_t id : subject_ids(i)) {
      if (id != kNoBuiltinTag) index.typed[next[id]++] = i;
    }
  }
  return index;
}

}  // namespace tarvelin::base::html::detail
