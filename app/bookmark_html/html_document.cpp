#include "app/bookmark_html/html_document.h"

#include <dlfcn.h>
#include <gumbo.h>
#include <sys/mman.h>

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <unordered_map>

#include "app/bookmark_html/common_shape.h"
#include "app/bookmark_html/pruned_record.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_ARENA_POISON 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define TV_ARENA_POISON 1
#endif
#ifdef TV_ARENA_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace tessaravine::app::html {

namespace {

const GumboVector* children_of(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) return &node->v.element.children;
  return nullptr;
}

bool is_element_node(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

std::string element_name(const GumboNode* node) {
  const GumboElement& element = node->v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data, piece.length);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

bool element_is(const GumboNode* node, std::string_view name) {
  if (!is_element_node(node)) return false;
  const GumboElement& element = node->v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) return name == gumbo_normalized_tagname(element.tag);
  return element_name(node) == name;
}

// Visits the descendants of `root` in document order with an explicit stack
// (documents can nest deeply); `visit` returns false to stop. The first
// levels of the stack live on the call's own stack: most walks are shallow
// and run once per item.
template <class F>
void walk_descendants(const GumboNode* root, F&& visit) {
  using Level = std::pair<const GumboVector*, unsigned>;
  constexpr std::size_t kInline = 16;
  Level inline_levels[kInline];
  std::vector<Level> deeper;
  std::size_t depth = 0;
  auto push = [&](const GumboVector* kids) {
    if (depth < kInline) {
      inline_levels[depth] = {kids, 0};
    } else {
      deeper.emplace_back(kids, 0);
    }
    ++depth;
  };
  auto top = [&]() -> Level& { return depth <= kInline ? inline_levels[depth - 1] : deeper.back(); };
  auto pop = [&] {
    if (depth > kInline) deeper.pop_back();
    --depth;
  };
  if (const GumboVector* kids = children_of(root)) push(kids);
  while (depth > 0) {
    auto& [kids, next] = top();
    if (next >= kids->length) {
      pop();
      continue;
    }
    const auto* node = static_cast<const GumboNode*>(kids->data[next++]);
    if (!visit(node)) return;
    if (const GumboVector* grand = children_of(node); grand && grand->length > 0) push(grand);
  }
}

bool is_text_node(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

void append_pruned_text(std::string& out, const PrunedRecord& record) {
  out += record_part(record, PrunedRecord::before);
  out += record_part(record, PrunedRecord::title);
  out += record_part(record, PrunedRecord::after);
}

}  // namespace

NodeKind Node::kind() const {
  switch (node_->type) {
    case GUMBO_NODE_DOCUMENT:
      return NodeKind::document;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return NodeKind::element;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      return NodeKind::text;
    case GUMBO_NODE_COMMENT:
      return NodeKind::comment;
    default:
      return NodeKind::other;
  }
}

std::string Node::name() const { return is_element_node(node_) ? element_name(node_) : std::string(); }

bool Node::is(std::string_view name) const { return element_is(node_, name); }

std::optional<std::string_view> Node::attribute(std::string_view name) const {
  if (!is_element_node(node_)) return std::nullopt;
  const GumboVector& attributes = node_->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attr = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (name == attr->name) return std::string_view(attr->value);
  }
  return std::nullopt;
}

std::string_view Node::text() const {
  if (kind() != NodeKind::text) return {};
  return node_->v.text.text;
}

std::optional<PrunedLink> Node::pruned_link() const {
  const PrunedRecord* record = pruned_record(node_);
  if (record == nullptr || node_->v.element.tag != GUMBO_TAG_DT) return std::nullopt;
  auto attribute = [&](PrunedRecord::Part part) -> std::optional<std::string_view> {
    if ((record->present & (1u << part)) == 0) return std::nullopt;
    return record_part(*record, part);
  };
  return PrunedLink{record_part(*record, PrunedRecord::before), record_part(*record, PrunedRecord::title),
                    record_part(*record, PrunedRecord::after), attribute(PrunedRecord::href),
                    attribute(PrunedRecord::icon), attribute(PrunedRecord::add_date)};
}

std::size_t Node::child_count() const {
  const GumboVector* kids = children_of(node_);
  return kids ? kids->length : 0;
}

Node Node::child(std::size_t index) const {
  return Node(static_cast<const GumboNode*>(children_of(node_)->data[index]));
}

Node Node::parent() const { return Node(node_->parent); }

Node Node::next_sibling() const {
  const GumboNode* parent = node_->parent;
  if (parent == nullptr) return Node();
  const GumboVector* siblings = children_of(parent);
  std::size_t next = node_->index_within_parent + 1;
  if (siblings == nullptr || next >= siblings->length) return Node();
  return Node(static_cast<const GumboNode*>(siblings->data[next]));
}

std::string Node::descendant_text() const {
  if (const PrunedRecord* record = pruned_record(node_)) {
    std::string out;
    append_pruned_text(out, *record);
    return out;
  }
  // The common case, a title of one text node, needs no walk.
  if (const GumboVector* kids = children_of(node_); kids && kids->length == 1) {
    const auto* only = static_cast<const GumboNode*>(kids->data[0]);
    if (is_text_node(only)) return only->v.text.text;
  }
  std::string out;
  walk_descendants(node_, [&](const GumboNode* node) {
    if (is_text_node(node)) {
      out += node->v.text.text;
    } else if (const PrunedRecord* record = pruned_record(node)) {
      append_pruned_text(out, *record);
    }
    return true;
  });
  return out;
}

Node Node::first_descendant(std::string_view name) const {
  Node found;
  walk_descendants(node_, [&](const GumboNode* node) {
    if (!element_is(node, name)) return true;
    found = Node(node);
    return false;
  });
  return found;
}

std::size_t Node::count_descendants(std::string_view name) const {
  std::size_t count = 0;
  walk_descendants(node_, [&](const GumboNode* node) {
    if (element_is(node, name)) ++count;
    return true;
  });
  return count;
}

std::vector<Node> Node::descendants(std::string_view name) const {
  std::vector<Node> found;
  walk_descendants(node_, [&](const GumboNode* node) {
    if (element_is(node, name)) found.emplace_back(node);
    return true;
  });
  return found;
}

// The parser makes millions of small allocations for a large file (several
// per tag and attribute). Cutting them from one reserved region costs a
// pointer bump each, faults the memory in large pages where the system
// allows, and frees the tree at once. A block given back (by the parser, or
// by pruning) goes on a free list of its size and is handed out again
// first: a size word before each block says which list. Large blocks
// (growing text buffers) still come from malloc and are freed when the
// parser lets them go, and once the region is full the rest comes from
// malloc too, so odd files use no more memory than before.
//
// First touching fresh memory costs the system about as much as the parse
// itself spends on it, so a second thread faults the region in a few large
// pages ahead of the parser (leaving contents alone), while the parsing
// thread only bumps its pointer. Without that support the parser faults its
// own pages, as before.
//
// With pruning, each time the parser opens a DT the DT before it and the
// DD descriptions between are looked at: when one is finished and the
// parser can no longer reach anything inside it, and it holds one link of
// text only (a DD: text only), what the reader needs of it is kept in a
// record and its children go back to the free lists. What the parser can still reach is its stack of
// open elements, its list of active formatting elements (whose entries it
// copies) and the places it inserts at: an element on that stack or the
// parent of a table on it. A DT on neither list that holds only text and a
// link of text has none of these inside it and is none of them, and it is
// not its parent's last child, where text could still be added.
class Document::Arena {
 public:
  Arena(std::size_t input_size, std::size_t max_lists, Pruning pruning)
      : prune_(pruning == Pruning::links),
        max_lists_(max_lists),
        work_budget_(input_size * kWorkPerByte + kWorkBase),
        memory_budget_(input_size * kMemoryPerByte + kMemoryBase) {
    // The tree of a typical file takes about 8 bytes per input byte.
    const std::size_t wanted = input_size * 24 + (64u << 20);
    void* region = ::mmap(nullptr, wanted + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) return;  // malloc for everything
    mapping_ = static_cast<char*>(region);
    mapping_size_ = wanted + kHugePage;
    // Large pages need an aligned start.
    const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
    base_ = mapping_ + ((kHugePage - start % kHugePage) % kHugePage);
    size_ = wanted;
    ::madvise(base_, size_, MADV_HUGEPAGE);
    // Small inputs are over before a thread would have started.
    if (input_size >= kFaultAheadFrom) faulter_ = std::thread([this] { fault_ahead(); });
  }
  ~Arena() {
    stop_faulting();
    for (const auto& [block, size] : malloced_) std::free(block);
    // The next mapping may get the same addresses.
    if (base_ != nullptr) unpoison(base_, size_);
    if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Runs gumbo on `text`: the output, or none when a limit stopped it
  // (refusal() says which). Nothing of the parse needs freeing but the
  // arena itself, so a stop part way leaks nothing.
  GumboOutput* parse(const GumboOptions* options, std::string_view text) {
    // Only plain locals live between here and a stop: nothing to unwind.
    if (setjmp(stop_) != 0) return nullptr;
    return gumbo_parse_with_options(options, text.data(), text.size());
  }
  Refusal refusal() const { return tokens_ == 0 ? Refusal::unchecked : refusal_; }

  // Before the parser reads its next token: the limits, on the parser's
  // own stack of open elements as the last token left it.
  void before_token(const GumboVector& open, const GumboVector& formatting, const GumboVector& templates) {
    if (tokens_++ == 0) {
      // gumbo 0.10 starts with empty stacks of these capacities; anything
      // else means its structures are laid out otherwise.
      if (open.length != 0 || open.capacity != 10 || formatting.length != 0 || formatting.capacity != 5 ||
          templates.length != 0 || templates.capacity != 5) {
        tokens_ = 0;
        stop(Refusal::unchecked);
      }
      return;
    }
    if (open.length > open.capacity || formatting.length > formatting.capacity) stop(Refusal::unchecked);
    if (open.length > kMaxOpenElements) {
      std::size_t lists = 0;
      for (unsigned i = 0; i < open.length; ++i) {
        const auto* node = static_cast<const GumboNode*>(open.data[i]);
        if (node->v.element.tag == GUMBO_TAG_DL && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) ++lists;
      }
      stop(lists > max_lists_ ? Refusal::too_many_lists : Refusal::too_deep);
    }
    if (formatting.length > kMaxFormattingElements) stop(Refusal::too_complex);
    // SVG and MathML elements on top of the stack: an end tag among them is
    // compared with each by name.
    std::size_t foreign = 0;
    for (unsigned i = open.length; i > 0; --i) {
      const auto* node = static_cast<const GumboNode*>(open.data[i - 1]);
      if (node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) break;
      if (++foreign > kMaxForeignElements) stop(Refusal::foreign_too_deep);
    }
    if (work_ > work_budget_) stop(Refusal::too_complex);
    if (prune_ && open.length > 0) {
      const auto* current = static_cast<GumboNode*>(open.data[open.length - 1]);
      if (current != last_dt_ && is_html(current, GUMBO_TAG_DT)) {
        last_dt_ = current;
        prune_before(current, open, formatting);
      }
    }
  }

  // After a token was read: what building the tree with it will cost. Tags
  // (and text while formatting elements are open) search the open elements.
  void after_token(bool is_tag, const GumboVector& open, const GumboVector& formatting) {
    work_ += (is_tag || formatting.length > 0) ? open.length + formatting.length + 1 : 1;
  }

  // Once the parse is over nothing more is cut from the region.
  void stop_faulting() {
    if (!faulter_.joinable()) return;
    wanted_.store(kStop, std::memory_order_release);
    wanted_.notify_one();
    faulter_.join();
  }

  static void* allocate(void* self, std::size_t size) { return static_cast<Arena*>(self)->take(size); }
  // For the common-shape builder, which has bounds of its own.
  static void* take_for_tree(void* self, std::size_t size) { return static_cast<Arena*>(self)->take_uncounted(size); }
  ParseBudget budget() const { return {work_budget_, memory_budget_}; }
  static void deallocate(void* self, void* block) { static_cast<Arena*>(self)->give_back(block); }

 private:
  static constexpr std::size_t kHugePage = 2u << 20;
  static constexpr std::size_t kLargeBlock = 64u << 10;
  // How far ahead of the parser memory is faulted in: more than it uses
  // while one large page is being faulted, little beside the tree.
  static constexpr std::size_t kFaultAhead = 8 * kHugePage;
  static constexpr std::size_t kFaultAheadFrom = 1u << 20;
  static constexpr std::size_t kStop = ~std::size_t{0};
  // The size word before each block of the region.
  static constexpr std::size_t kHeader = 8;
  // Bounds on the looking done per DT.
  static constexpr int kSiblingsLooked = 8;
  static constexpr unsigned kChildrenLooked = 64;
  // A browser's file costs one or two units of work and about 8 bytes of
  // tree per byte; these leave room for many times that.
  static constexpr std::size_t kWorkPerByte = 24;
  static constexpr std::size_t kWorkBase = std::size_t{1} << 24;
  static constexpr std::size_t kMemoryPerByte = 24;
  static constexpr std::size_t kMemoryBase = std::size_t{64} << 20;

  [[noreturn]] void stop(Refusal why) {
    refusal_ = why;
    std::longjmp(stop_, 1);
  }

  static std::size_t rounded_size(std::size_t size) { return size == 0 ? 8 : (size + 7) & ~std::size_t{7}; }

  void* take(std::size_t size) {
    // The parser's structures hold nothing wider than a pointer.
    const std::size_t rounded = rounded_size(size);
    // The tree's memory grows with the file; copies of formatting elements
    // that the tree building makes can otherwise multiply it. Counted as
    // if nothing were ever handed out again, so that what a file may cost
    // does not depend on pruning.
    allocated_ += rounded;
    if (allocated_ > memory_budget_) stop(Refusal::too_complex);
    return take_uncounted(size);
  }

  void* take_uncounted(std::size_t size) {
    const std::size_t rounded = rounded_size(size);
    if (rounded < kLargeBlock) {
      void*& free = free_[rounded / 8];
      if (free != nullptr) {
        void* block = free;
        unpoison(block, rounded);
        free = *static_cast<void**>(block);
        return block;
      }
      if (size_ - used_ >= rounded + kHeader) {
        char* header = base_ + used_;
        *reinterpret_cast<std::size_t*>(header) = rounded;
        used_ += rounded + kHeader;
        // One wake-up per large page used.
        if (used_ >= next_request_) {
          next_request_ = used_ + kHugePage;
          wanted_.store(used_ + kFaultAhead, std::memory_order_release);
          wanted_.notify_one();
        }
        return header + kHeader;
      }
    }
    void* block = std::malloc(size);
    if (block == nullptr) throw std::bad_alloc();
    malloced_.emplace(block, rounded);
    return block;
  }

  void give_back(void* block) {
    if (block == nullptr) return;
    if (owns(block)) {
      const std::size_t rounded = *reinterpret_cast<const std::size_t*>(static_cast<char*>(block) - kHeader);
      void*& free = free_[rounded / 8];
      *static_cast<void**>(block) = free;
      free = block;
      poison(block, rounded);
      return;
    }
    auto found = malloced_.find(block);
    if (found == malloced_.end()) return;
    allocated_ -= found->second;
    malloced_.erase(found);
    std::free(block);
  }

  // Blocks on a free list are off limits until handed out again (checked
  // where the build has an address sanitizer).
  static void poison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#ifdef TV_ARENA_POISON
    ASAN_POISON_MEMORY_REGION(block, size);
#endif
  }
  static void unpoison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#ifdef TV_ARENA_POISON
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
  }

  static bool is_html(const GumboNode* node, GumboTag tag) {
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag &&
           node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
  }

  // `opened` is a DT the parser just opened: the DT before it, if any.
  void prune_before(const GumboNode* opened, const GumboVector& open, const GumboVector& formatting) {
    const GumboNode* parent = opened->parent;
    if (parent == nullptr || parent->type != GUMBO_NODE_ELEMENT) return;
    const GumboVector& siblings = parent->v.element.children;
    std::size_t index = opened->index_within_parent;
    if (index >= siblings.length || siblings.data[index] != opened) return;
    // A description (DD) and blanks may come between.
    for (int looked = 0; index > 0 && looked < kSiblingsLooked; ++looked) {
      auto* sibling = static_cast<GumboNode*>(siblings.data[--index]);
      if (is_text_node(sibling)) continue;
      const bool description = is_html(sibling, GUMBO_TAG_DD);
      if (description || is_html(sibling, GUMBO_TAG_DT)) prune(sibling, open, formatting);
      if (!description) return;
    }
  }

  // Keeps the reader's part of a finished DT of one link, or a DD of text
  // only, and frees the rest.
  void prune(GumboNode* node, const GumboVector& open, const GumboVector& formatting) {
    if (pruned_record(node) != nullptr) return;
    GumboVector& kids = node->v.element.children;
    if (kids.length == 0 || kids.length > kChildrenLooked) return;
    GumboNode* link = nullptr;
    for (unsigned i = 0; i < kids.length; ++i) {
      auto* kid = static_cast<GumboNode*>(kids.data[i]);
      if (is_text_node(kid)) continue;
      if (link != nullptr || !is_html(kid, GUMBO_TAG_A)) return;
      link = kid;
    }
    // A DT needs its link; a DD has none.
    if ((link != nullptr) != is_html(node, GUMBO_TAG_DT)) return;
    static const GumboVector kNone{nullptr, 0, 0};
    const GumboVector& texts = link != nullptr ? link->v.element.children : kNone;
    if (texts.length > kChildrenLooked) return;
    for (unsigned i = 0; i < texts.length; ++i) {
      if (!is_text_node(static_cast<const GumboNode*>(texts.data[i]))) return;
    }
    // Still open, or its link still to be copied by the tree building.
    for (unsigned i = 0; i < open.length; ++i) {
      if (open.data[i] == node || (link != nullptr && open.data[i] == link)) return;
    }
    for (unsigned i = 0; i < formatting.length && link != nullptr; ++i) {
      if (formatting.data[i] == link) return;
    }

    // The parts, each one or more texts (the link's joined) or an attribute.
    std::vector<Piece>& pieces = pieces_;
    std::size_t starts[PrunedRecord::kParts + 1] = {};
    std::uint32_t present = 0;
    pieces.clear();
    auto add_text = [&](const GumboNode* node) {
      pieces.push_back({node->v.text.text, {node->v.text.original_text.data, node->v.text.original_text.length}});
    };
    std::size_t at = 0;
    for (; at < kids.length && kids.data[at] != link; ++at) add_text(static_cast<const GumboNode*>(kids.data[at]));
    starts[PrunedRecord::title] = pieces.size();
    for (unsigned i = 0; i < texts.length; ++i) add_text(static_cast<const GumboNode*>(texts.data[i]));
    starts[PrunedRecord::after] = pieces.size();
    for (++at; at < kids.length; ++at) add_text(static_cast<const GumboNode*>(kids.data[at]));
    const GumboVector& attributes = link != nullptr ? link->v.element.attributes : kNone;
    const char* const names[] = {"href", "icon", "add_date"};
    for (int part = PrunedRecord::href; part <= PrunedRecord::add_date; ++part) {
      starts[part] = pieces.size();
      for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        if (std::strcmp(attribute->name, names[part - PrunedRecord::href]) != 0) continue;
        std::string_view original(attribute->original_value.data, attribute->original_value.length);
        if (original.size() >= 2 && (original.front() == '"' || original.front() == '\'') &&
            original.back() == original.front()) {
          original = original.substr(1, original.size() - 2);
        }
        pieces.push_back({attribute->value, original});
        present |= 1u << part;
        break;
      }
    }
    starts[PrunedRecord::kParts] = pieces.size();

    // A part of one piece that reads as it stands in the file points there;
    // the others are copied after the record.
    bool in_place[PrunedRecord::kParts];
    std::size_t sizes[PrunedRecord::kParts];
    std::size_t copied = 0;
    for (int part = 0; part < PrunedRecord::kParts; ++part) {
      const std::size_t first = starts[part];
      in_place[part] = starts[part + 1] - first == 1 && pieces[first].text == pieces[first].original;
      sizes[part] = 0;
      for (std::size_t i = first; i < starts[part + 1]; ++i) sizes[part] += pieces[i].text.size();
      if (sizes[part] > UINT32_MAX) return;
      if (!in_place[part]) copied += sizes[part];
    }
    auto* record = static_cast<PrunedRecord*>(take_uncounted(sizeof(PrunedRecord) + copied));
    char* copy = reinterpret_cast<char*>(record + 1);
    for (int part = 0; part < PrunedRecord::kParts; ++part) {
      record->size[part] = static_cast<std::uint32_t>(sizes[part]);
      if (in_place[part]) {
        record->data[part] = pieces[starts[part]].original.data();
        continue;
      }
      record->data[part] = copy;
      for (std::size_t i = starts[part]; i < starts[part + 1]; ++i) {
        if (!pieces[i].text.empty()) std::memcpy(copy, pieces[i].text.data(), pieces[i].text.size());
        copy += pieces[i].text.size();
      }
    }
    record->present = present;

    for (unsigned i = 0; i < kids.length; ++i) free_node(static_cast<GumboNode*>(kids.data[i]));
    give_back(kids.data);
    keep_bare(node, record);
  }

  // A text node, or a link of text nodes, with everything the parser
  // allocated for it.
  void free_node(GumboNode* node) {
    if (is_text_node(node)) {
      give_back(const_cast<char*>(node->v.text.text));
    } else {
      GumboElement& element = node->v.element;
      for (unsigned i = 0; i < element.children.length; ++i) free_node(static_cast<GumboNode*>(element.children.data[i]));
      give_back(element.children.data);
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        auto* attribute = static_cast<GumboAttribute*>(element.attributes.data[i]);
        give_back(const_cast<char*>(attribute->name));
        give_back(const_cast<char*>(attribute->value));
        give_back(attribute);
      }
      give_back(element.attributes.data);
    }
    give_back(node);
  }

  bool owns(const void* block) const {
    const auto* at = static_cast<const char*>(block);
    return base_ != nullptr && at >= base_ && at < base_ + size_;
  }

  // Runs on `faulter_`: faults in the region up to what is wanted, one
  // large page at a time so that a stop is seen soon, then waits for more.
  void fault_ahead() {
    std::size_t done = 0;
    for (;;) {
      const std::size_t wanted = wanted_.load(std::memory_order_acquire);
      if (wanted == kStop) return;
      if (done >= std::min(wanted, size_)) {
        wanted_.wait(wanted, std::memory_order_acquire);
        continue;
      }
      const std::size_t length = std::min(kHugePage, size_ - done);
      // Faults the pages in writable without changing what they hold: the
      // parser may be writing there already. Unsupported: nothing to do.
      if (::madvise(base_ + done, length, MADV_POPULATE_WRITE) != 0) return;
      done += length;
    }
  }

  char* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
  char* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  std::size_t next_request_ = 0;
  std::unordered_map<void*, std::size_t> malloced_;
  // A free list per size in words, below kLargeBlock.
  std::vector<void*> free_ = std::vector<void*>(kLargeBlock / 8, nullptr);
  bool prune_;
  const GumboNode* last_dt_ = nullptr;
  struct Piece {
    std::string_view text;
    std::string_view original;
  };
  std::vector<Piece> pieces_;

  std::atomic<std::size_t> wanted_{kFaultAhead};
  std::thread faulter_;

  std::jmp_buf stop_{};
  Refusal refusal_ = Refusal::none;
  std::size_t max_lists_;
  std::size_t tokens_ = 0;
  std::size_t work_ = 0;
  std::size_t work_budget_;
  std::size_t allocated_ = 0;
  std::size_t memory_budget_;
};

Document::Document(std::string_view text, std::size_t max_lists, Pruning pruning, Building building)
    : arena_(std::make_unique<Arena>(text.size(), max_lists, pruning)),
      options_(std::make_unique<GumboOptions>(kGumboDefaultOptions)) {
  if (pruning == Pruning::links && building == Building::common_shape_first) {
    output_ = build_common_shape(text, TreeMemory{arena_.get(), &Arena::take_for_tree}, arena_->budget());
    arena_->stop_faulting();
    if (output_ != nullptr) {
      built_directly_ = true;
      return;
    }
    // What the builder took goes; the general parse starts afresh.
    arena_ = std::make_unique<Arena>(text.size(), max_lists, pruning);
  }
  // Parse errors are of no use here; keeping them costs time and memory.
  options_->max_errors = 0;
  options_->allocator = &Arena::allocate;
  options_->deallocator = &Arena::deallocate;
  options_->userdata = arena_.get();
  output_ = arena_->parse(options_.get(), text);
  arena_->stop_faulting();
  refusal_ = arena_->refusal();
  if (refusal_ != Refusal::none) output_ = nullptr;
}

// Every block of the tree goes with the arena. gumbo's own way of freeing
// it recurses once per level and would overflow the stack on a deep tree.
Document::~Document() = default;

Node Document::root() const { return output_ != nullptr ? Node(output_->document) : Node(); }

}  // namespace tessaravine::app::html

struct GumboInternalParser;

// gumbo reads each token through this function, called across the library
// boundary, so a definition here takes its place: it applies the limits of
// a Document's parse before each token and hands over to gumbo's own. Parses
// that are not a Document's pass straight through. The start of gumbo 0.10's
// parser structures is mirrored below (checked at the first token).
namespace {

struct ParserView {
  const GumboOptions* options;
  GumboOutput* output;
  void* tokenizer;
  const struct ParserStateView* state;
};

struct ParserStateView {
  int insertion_mode;
  int original_insertion_mode;
  GumboVector open_elements;
  GumboVector active_formatting_elements;
  GumboVector template_insertion_modes;
};

// The first member of gumbo's token: its kind.
enum TokenKind : int { kDoctype, kStartTag, kEndTag };

using LexFunction = bool (*)(GumboInternalParser*, void*);

LexFunction gumbo_own_lex() {
  static const auto lex = reinterpret_cast<LexFunction>(::dlsym(RTLD_NEXT, "gumbo_lex"));
  return lex;
}

}  // namespace

extern "C" bool gumbo_lex(GumboInternalParser* parser, void* token) {
  const LexFunction lex = gumbo_own_lex();
  const auto* view = reinterpret_cast<const ParserView*>(parser);
  if (view->options->deallocator != &tessaravine::app::html::Document::Arena::deallocate) return lex(parser, token);
  auto* arena = static_cast<tessaravine::app::html::Document::Arena*>(view->options->userdata);
  const ParserStateView& state = *view->state;
  arena->before_token(state.open_elements, state.active_formatting_elements, state.template_insertion_modes);
  const bool read = lex(parser, token);
  const int kind = *static_cast<const int*>(token);
  arena->after_token(kind == kStartTag || kind == kEndTag, state.open_elements, state.active_formatting_elements);
  return read;
}

namespace tessaravine::app::html {

}  // namespace tessaravine::app::html
