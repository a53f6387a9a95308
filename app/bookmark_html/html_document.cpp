#include "app/bookmark_html/html_document.h"

#include <gumbo.h>

#include <cstring>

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
// (documents can nest deeply); `visit` returns false to stop.
template <class F>
void walk_descendants(const GumboNode* root, F&& visit) {
  std::vector<std::pair<const GumboVector*, unsigned>> stack;
  if (const GumboVector* kids = children_of(root)) stack.emplace_back(kids, 0);
  while (!stack.empty()) {
    auto& [kids, next] = stack.back();
    if (next >= kids->length) {
      stack.pop_back();
      continue;
    }
    const auto* node = static_cast<const GumboNode*>(kids->data[next++]);
    if (!visit(node)) return;
    if (const GumboVector* grand = children_of(node); grand && grand->length > 0) stack.emplace_back(grand, 0);
  }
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
  std::string out;
  walk_descendants(node_, [&](const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      out += node->v.text.text;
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

std::vector<Node> Node::descendants(std::string_view name) const {
  std::vector<Node> found;
  walk_descendants(node_, [&](const GumboNode* node) {
    if (element_is(node, name)) found.emplace_back(node);
    return true;
  });
  return found;
}

Document::Document(std::string_view text) {
  GumboOptions options = kGumboDefaultOptions;
  // Parse errors are of no use here; keeping them costs time and memory.
  options.max_errors = 0;
  output_ = gumbo_parse_with_options(&options, text.data(), text.size());
}

Document::~Document() { gumbo_destroy_output(&kGumboDefaultOptions, output_); }

Node Document::root() const { return Node(output_->document); }

}  // namespace tessaravine::app::html
