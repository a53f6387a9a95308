#pragma once

// An HTML document parsed the way browsers build it (HTML5 tree construction:
// unclosed DT and P elements closed, a DL after an H3 nested in the open DT),
// with the few queries the bookmark file reader needs: names, attributes,
// children, parent, siblings, descendant text and type-selector matches in
// document order. Not thread-safe: a document is used by the thread that
// parsed it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace tessaravine::app::html {

enum class NodeKind { document, element, text, comment, other };

// A node of the document; valid while its Document lives. Cheap to copy.
class Node {
 public:
  Node() = default;
  explicit Node(const GumboInternalNode* node) : node_(node) {}

  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const Node& other) const { return node_ == other.node_; }

  NodeKind kind() const;
  bool is_element() const { return kind() == NodeKind::element; }
  // Lower-case element name; empty for other nodes.
  std::string name() const;
  // Whether this is an element called `name` (lower case).
  bool is(std::string_view name) const;
  // The value of the attribute (name in lower case), none when absent.
  std::optional<std::string_view> attribute(std::string_view name) const;
  // The text of a text (or whitespace, CDATA) node; empty for others.
  std::string_view text() const;

  std::size_t child_count() const;
  Node child(std::size_t index) const;
  Node parent() const;
  Node next_sibling() const;

  // The texts of all descendant text nodes, joined without separator.
  std::string descendant_text() const;
  // The first descendant element called `name`, in document order.
  Node first_descendant(std::string_view name) const;
  // Every descendant element called `name`, in document order.
  std::vector<Node> descendants(std::string_view name) const;

 private:
  const GumboInternalNode* node_ = nullptr;
};

class Document {
 public:
  explicit Document(std::string_view text);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Node root() const;

 private:
  GumboInternalOutput* output_;
};

}  // namespace tessaravine::app::html
