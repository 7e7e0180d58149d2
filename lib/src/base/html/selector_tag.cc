#include "base/html/selector_tag.h"

#include <myhtml/tag.h>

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

SubjectIndex index_subjects(const SelectorList& list) {
  SubjectIndex index;
  for (std::size_t i = 0; i < list.alternatives.size(); ++i) {
    const Compound& subject = list.alternatives[i].compounds.back();
    if (subject.type_name.empty()) {
      index.untyped.push_back(i);
      continue;
    }
    // A name that no built-in tag has never matches an element with a built-in id.
    for (const std::size_t id : {subject.type_id, subject.type_lower_id}) {
      if (id != kNoBuiltinTag) index.subject_tags.set(id);
    }
  }
  return index;
}

}  // namespace tarvelin::base::html::detail
