#include "base/html/document.h"

#include <algorithm>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/html/myhtml_handles.h"
#include "base/html/serializer.h"
#include "base/html/tree_walk.h"
#include "base/utf8.h"

namespace tarvelin::base::html {

// The parser object and the document's tree. The tree refers to its parser up to its
// destruction, so it shares the parser's ownership; it is declared last so that it is destroyed
// first.
struct Document::Handles {
  std::shared_ptr<myhtml_t> myhtml;
  detail::MyhtmlTreePtr tree;
};

namespace {

// The parser object of this thread, shared by every tree built on it. In single-threaded mode
// it holds only tables and a marker node that parsing reads and never changes, so trees built
// from it stay independent; each document keeps it alive, so a document may outlive its
// thread or be destroyed on another one.
std::shared_ptr<myhtml_t> thread_parser() {
  thread_local const std::shared_ptr<myhtml_t> parser = [] {
    std::shared_ptr<myhtml_t> created(myhtml_create(), detail::MyhtmlDeleter{});
    if (!created) throw std::bad_alloc();
    if (myhtml_init(created.get(), MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK) {
      throw std::bad_alloc();
    }
    return created;
  }();
  return parser;
}

// Small enough that one chunk past a limit adds little work, large enough that feeding stays
// cheap (smaller chunks measurably slow myhtml down).
constexpr std::size_t kChunkSize = 8192;

struct Budget {
  const ParseLimits& limits;
  std::size_t tokens = 0;
  std::uint64_t work = 0;
  bool exceeded = false;
};

// Called by the tree builder before each token, on the parsing thread (single mode).
void* count_token(myhtml_tree_t* tree, myhtml_token_node_t*, void* context) {
  Budget& budget = *static_cast<Budget*>(context);
  const std::size_t depth = tree->open_elements->length;
  ++budget.tokens;
  budget.work += depth + tree->active_formatting->length;
  if (depth > budget.limits.max_depth || budget.tokens > budget.limits.max_tokens ||
      budget.work > budget.limits.max_work) {
    budget.exceeded = true;
  }
  return context;
}

// The end of the chunk that starts at `from`: kChunkSize bytes, moved back so that no UTF-8
// sequence is split.
std::size_t chunk_end(std::string_view text, std::size_t from) noexcept {
  std::size_t end = std::min(text.size(), from + kChunkSize);
  if (end == text.size()) return end;
  std::size_t cut = end;
  while (cut > from && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut > from ? cut : end;
}

// The parsing algorithm keeps the first of several attributes with one name and drops the
// rest; myhtml keeps them all, so they are unlinked here, once, after parsing. Hashing keeps an
// element with tens of thousands of attributes linear.
void drop_duplicate_attributes(myhtml_tree_node_t* root) {
  constexpr std::size_t kLinearScanLimit = 16;
  std::unordered_set<std::string> seen;
  for (const myhtml_tree_node_t* walked = root->child; walked != nullptr;
       walked = detail::next_in_subtree(walked, root)) {
    if (!detail::is_element_node(walked) || walked->token == nullptr) continue;
    myhtml_tree_node_t* node = const_cast<myhtml_tree_node_t*>(walked);
    myhtml_token_attr_t* attr = node->token->attr_first;
    if (attr == nullptr || attr->next == nullptr) continue;
    seen.clear();
    for (std::size_t index = 0; attr != nullptr; ++index) {
      myhtml_token_attr_t* next = attr->next;
      const std::string_view prefix = detail::attribute_prefix(attr);
      const std::string_view name = detail::attribute_name(attr);
      bool duplicate = false;
      if (index < kLinearScanLimit) {
        for (const myhtml_token_attr_t* earlier = node->token->attr_first; earlier != attr;
             earlier = earlier->next) {
          if (detail::attribute_name(earlier) == name &&
              detail::attribute_prefix(earlier) == prefix) {
            duplicate = true;
            break;
          }
        }
      } else {
        if (index == kLinearScanLimit) {
          for (const myhtml_token_attr_t* earlier = node->token->attr_first; earlier != attr;
               earlier = earlier->next) {
            seen.insert(std::string(detail::attribute_prefix(earlier)) + ':' +
                        std::string(detail::attribute_name(earlier)));
          }
        }
        duplicate = !seen.insert(std::string(prefix) + ':' + std::string(name)).second;
      }
      if (duplicate) myhtml_attribute_remove(node, attr);
      attr = next;
    }
  }
}

void check(mystatus_t status) {
  if (status != MyHTML_STATUS_OK) throw std::bad_alloc();
}

}  // namespace

Document::Document(std::unique_ptr<Handles> handles, bool truncated) noexcept
    : handles_(std::move(handles)), truncated_(truncated) {}

Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::parse(std::string_view html, const ParseLimits& limits) {
  std::string converted;
  if (!is_valid_utf8(html)) {
    converted = utf8_lossy(html);
    html = converted;
  }
  // A byte order mark is not content; the decoder that produced this text would have eaten it.
  if (html.starts_with("\xEF\xBB\xBF")) html.remove_prefix(3);

  auto handles = std::make_unique<Handles>();
  handles->myhtml = thread_parser();
  handles->tree.reset(myhtml_tree_create());
  if (!handles->tree) throw std::bad_alloc();
  check(myhtml_tree_init(handles->tree.get(), handles->myhtml.get()));

  myhtml_tree_t* tree = handles->tree.get();
  Budget budget{limits};
  myhtml_callback_before_token_done_set(tree, count_token, &budget);
  myhtml_encoding_set(tree, MyENCODING_UTF_8);
  bool stopped = false;
  // myhtml sets a tree up for chunks on the first one: an empty page still feeds one.
  for (std::size_t from = 0; from < html.size() || from == 0;) {
    const std::size_t end = chunk_end(html, from);
    if (myhtml_parse_chunk_single(tree, html.data() + from, end - from) != MyHTML_STATUS_OK ||
        budget.exceeded) {
      stopped = true;
      break;
    }
    from = end;
    if (end == 0) break;
  }
  myhtml_parse_chunk_end(tree);
  myhtml_callback_before_token_done_set(tree, nullptr, nullptr);
  drop_duplicate_attributes(tree->document);
  return Document(std::move(handles), stopped || budget.exceeded);
}

Node Document::root() const noexcept { return Node(handles_->tree->document); }

std::optional<Element> Document::document_element() const noexcept {
  const myhtml_tree_node_t* html = handles_->tree->node_html;
  if (html == nullptr) return std::nullopt;
  return Element(html);
}

std::vector<Element> Document::select(const Selector& selector) const {
  return Element::select_below(handles_->tree->document, selector);
}

std::optional<Element> Document::select_first(const Selector& selector) const {
  return Element::select_first_below(handles_->tree->document, selector);
}

std::string Document::html() const {
  std::string out;
  detail::serialize_children(handles_->tree->document, detail::OwnText::by_parent, out);
  return out;
}

std::size_t Document::html_size() const {
  return detail::serialized_children_size(handles_->tree->document, detail::OwnText::by_parent);
}

}  // namespace tarvelin::base::html
