#include "base/html/selector_tag.h"

#include <myhtml/tag.h>

namespace tarvelin::base::html::detail {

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

}  // namespace tarvelin::base::html::detail
