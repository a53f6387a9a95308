/*
 * Turns HTML text into a tree of gumbo nodes and answers read-only queries on it. A Document
 * either lets build_common_shape make the tree or, when that declines, escapes the text, parses it
 * with gumbo under ParseLimits, checks the result and restores the escaped characters. A Node is a
 * bare pointer into that tree, whose memory belongs to the Document's arena. The queries look one
 * level down through children_of and across a subtree through walk_descendants; descendant_text
 * also reads pruned records, which hold the text of nodes kept without children.
 */
#include "app/bookmark_html/html_document.h"

#include <gumbo.h>

#include "app/bookmark_html/common_shape.h"
#include "app/bookmark_html/input_escapes.h"
#include "app/bookmark_html/parse_arena.h"
#include "app/bookmark_html/pruned_record.h"
#include "shared/util/text.h"

namespace tessaravine::app::html {

namespace {

// Null means a node type that cannot have children, such as text; an element that merely has none
// gives an empty vector instead.
const GumboVector* children_of(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) return &node->v.element.children;
  return nullptr;
}

bool is_element_node(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// Reads v.element, so the node must be an element or template. A tag gumbo does not know has no
// normalized name: gumbo_tag_from_original_text cuts `piece` down to the name inside the tag as
// written, so My-Tag with attributes ends up as my-tag.
std::string element_name(const GumboNode* node) {
  const GumboElement& element = node->v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data, piece.length);
  for (char& c : name) c = ascii_lower(c);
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
  // Level d sits in inline_levels while d is below 16 and in deeper[d - 16] from there on, so the
  // 17th push is the first to allocate.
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
    // Tested before the decrement: at depth 17 the top level is the one entry of `deeper`, at 16
    // it is an inline slot that needs no clearing.
    if (depth > kInline) deeper.pop_back();
    --depth;
  };
  if (const GumboVector* kids = children_of(root)) push(kids);
  while (depth > 0) {
    // Both names refer into the stack, and a push can reallocate `deeper`. So `next` is advanced
    // before the push below, and neither name is used after it.
    auto& [kids, next] = top();
    if (next >= kids->length) {
      pop();
      continue;
    }
    const auto* node = static_cast<const GumboNode*>(kids->data[next++]);
    if (!visit(node)) return;
    // Pushing the children right after their parent's visit puts them ahead of its next sibling: A
    // holding B and C, followed by D, is visited as A, B, C, D.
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
  // The record is tested first because v.element may be read only for an element. A record on a
  // tag other than DT gives none here, though descendant_text still reads it.
  if (record == nullptr || node_->v.element.tag != GUMBO_TAG_DT) return std::nullopt;
  auto attribute = [&](PrunedRecord::Part part) -> std::optional<std::string_view> {
    // Bit number `part` of `present` tells an absent attribute from one whose value is empty.
    if ((record->present & (1u << part)) == 0) return std::nullopt;
    return record_part(*record, part);
  };
  return PrunedLink{record_part(*record, PrunedRecord::before),
                    record_part(*record, PrunedRecord::title),
                    record_part(*record, PrunedRecord::after),
                    attribute(PrunedRecord::href),
                    attribute(PrunedRecord::icon),
                    attribute(PrunedRecord::add_date)};
}

std::size_t Node::child_count() const {
  const GumboVector* kids = children_of(node_);
  return kids ? kids->length : 0;
}

Node Node::child(std::size_t index) const {
  // `index` must be below child_count(), which also rules out nodes for which children_of is null.
  return Node(static_cast<const GumboNode*>(children_of(node_)->data[index]));
}

Node Node::parent() const { return Node(node_->parent); }

Node Node::next_sibling() const {
  const GumboNode* parent = node_->parent;
  if (parent == nullptr) return Node();
  const GumboVector* siblings = children_of(parent);
  // The stored index spares a search among the siblings. For the last of three children this gives
  // 3, which is not below the length, so the result is an empty Node.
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

namespace {

void* take_for_tree(void* arena, std::size_t size) { return static_cast<ParseArena*>(arena)->take(size); }

}  // namespace

Document::Document(std::string_view text, std::size_t max_lists, Building building, StopParse stop) {
  if (building != Building::general_only) {
    arena_ = std::make_unique<ParseArena>(text.size());
    output_ = build_common_shape(text, TreeMemory{arena_.get(), &take_for_tree}, tree_memory_budget(text.size()));
    arena_->stop_faulting();
    if (output_ != nullptr) {
      built_directly_ = true;
      return;
    }
    // What the builder took goes; the general parse starts afresh.
    arena_.reset();
    // Leaves output_ null with refusal_ still none, which is how a caller tells a declined file
    // from a refused one.
    if (building == Building::common_shape_only) return;
  }
  parse(text, max_lists, stop);
}

void Document::parse(std::string_view text, std::size_t max_lists, StopParse stop) {
  // A member, not a local: the original_tag of an unknown element can point into the escaped text,
  // and element_name reads it long after the parse.
  escapes_ = std::make_unique<InputEscapes>(text);
  if (escapes_->failed()) {
    refusal_ = Refusal::unchecked;
    return;
  }
  const std::string_view parsed = escapes_->text();
  arena_ = std::make_unique<ParseArena>(parsed.size());
  // Gets the size of the original text, since escaping can turn one byte into four. `limits` ends
  // with this function, so the callbacks set below must not be used later.
  ParseLimits limits(*arena_, text.size(), max_lists, stop);
  GumboOptions options = kGumboDefaultOptions;
  // Parse errors are of no use here; keeping them costs time and memory.
  options.max_errors = 0;
  options.allocator = &ParseLimits::allocate;
  options.deallocator = &ParseLimits::deallocate;
  options.userdata = &limits;
  output_ = gumbo_parse_with_options(&options, parsed.data(), parsed.size());
  arena_->stop_faulting();
  // The tree is examined only if the parse itself met no limit; refusal() is read again afterwards
  // so that either source counts.
  if (limits.refusal() == Refusal::none) limits.check_tree(output_->document);
  refusal_ = limits.refusal();
  if (refusal_ != Refusal::none) {
    output_ = nullptr;
    return;
  }
  // Comes last, as it needs the complete tree; the new strings come from the arena and so live as
  // long as the nodes pointing at them.
  escapes_->restore(output_->document, *arena_);
}

// Every block of the tree goes with the arena. gumbo's own way of freeing
// it recurses once per level and would overflow the stack on a deep tree.
Document::~Document() = default;

Node Document::root() const { return output_ != nullptr ? Node(output_->document) : Node(); }

}  // namespace tessaravine::app::html
