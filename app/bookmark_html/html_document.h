#pragma once

// An HTML document parsed the way browsers build it (HTML5 tree construction:
// unclosed DT and P elements closed, a DL after an H3 nested in the open DT),
// with the few queries the bookmark file reader needs: names, attributes,
// children, parent, siblings, descendant text and type-selector matches in
// document order. Not thread-safe: a document is used by the thread that
// parsed it. The parsed text must outlive the document.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bookmark_html/parse_limits.h"

struct GumboInternalNode;
struct GumboInternalOutput;

namespace tessaravine::app::html {

class InputEscapes;

enum class NodeKind { document, element, text, comment, other };

// What a DT kept bare held: its text around the link, the link's text (its
// text nodes joined) and the attributes a bookmark has. The builder of the
// shape browsers write (common_shape.h) keeps each link's DT so: the whole
// tree of such a file takes several times the file's memory.
struct PrunedLink {
  std::string_view text_before;
  std::string_view title;
  std::string_view text_after;
  std::optional<std::string_view> href;
  std::optional<std::string_view> icon;
  std::optional<std::string_view> add_date;
};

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

  // A DT kept bare: what it held. Such a DT (and a DD so kept) shows no
  // children; its descendant_text() and an ancestor's still have its texts,
  // and no element but the link was inside it.
  std::optional<PrunedLink> pruned_link() const;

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
  // How many descendant elements are called `name`.
  std::size_t count_descendants(std::string_view name) const;

 private:
  const GumboInternalNode* node_ = nullptr;
};

// How a tree is built: for a file in the shape browsers write, by the
// builder of that shape (common_shape.h) when it can, else by the general
// parse; by that builder alone (no tree when it declines the file); or
// always by the general parse.
enum class Building { common_shape_first, common_shape_only, general_only };

class Document {
 public:
  // Builds the tree of `text`. The general parse stops as soon as the file
  // goes past one of the limits of parse_limits.h (a refusal for depth with
  // more than `max_lists` DL elements among those counts as
  // too_many_lists): with `stop` by calling it, else at the end of the text.
  explicit Document(std::string_view text, std::size_t max_lists = kMaxOpenElements,
                    Building building = Building::common_shape_first, StopParse stop = nullptr);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Refusal refusal() const { return refusal_; }
  // Whether the common-shape builder built the tree.
  bool built_directly() const { return built_directly_; }
  // The document node; none when nothing was built or the file was refused.
  Node root() const;

 private:
  void parse(std::string_view text, std::size_t max_lists, StopParse stop);

  std::unique_ptr<ParseArena> arena_;
  std::unique_ptr<InputEscapes> escapes_;
  GumboInternalOutput* output_ = nullptr;
  Refusal refusal_ = Refusal::none;
  bool built_directly_ = false;
};

}  // namespace tessaravine::app::html
