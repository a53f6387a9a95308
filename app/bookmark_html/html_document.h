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

struct GumboInternalNode;
struct GumboInternalOutput;
struct GumboInternalOptions;

namespace tessaravine::app::html {

enum class NodeKind { document, element, text, comment, other };

// What a parse keeps of the tree. A browser's file is mostly DT elements of
// one link each, and the whole tree of such a file takes several times the
// file's memory; a pruned parse keeps each finished one as a bare DT with
// the link's texts and attributes beside it.
enum class Pruning {
  keep_tree,  // every node as the parser built it
  links,      // a finished DT whose only element is a link holding only text, a DD of text only
};

// What a pruned DT held: its text around the link, the link's text (its
// text nodes joined) and the attributes a bookmark has.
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

  // A DT that a pruned parse kept bare: what it held. Such a DT (and a DD
  // so kept) shows no children; its descendant_text() and an ancestor's
  // still have its texts, and no element but the link was inside it.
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

// What the parser holds open while it builds a document. Each token costs the
// tree building time in proportion to the elements open (and more for SVG
// or MathML ones), so these bounds, checked before every token on the
// parser's own stack, keep the parse linear in the file's size.
inline constexpr std::size_t kMaxOpenElements = 1024;
inline constexpr std::size_t kMaxForeignElements = 32;
inline constexpr std::size_t kMaxFormattingElements = 256;

// Why a parse was stopped.
enum class Refusal {
  none,
  too_deep,          // more than kMaxOpenElements open at once
  too_many_lists,    // as too_deep, with more than the caller's DL levels among them
  foreign_too_deep,  // more than kMaxForeignElements SVG or MathML elements open inside each other
  too_complex,       // the work or memory the file costs grows faster than its size
  unchecked,         // the parser's limits could not be applied: nothing was parsed
};

// How a pruned tree is built: for a file in the shape browsers write, by
// the builder of that shape (common_shape.h) when it can, else by the
// general parse; or always by the general parse (a check for tests).
enum class Building { common_shape_first, general_only };

class Document {
 public:
  // Parses `text`, or stops as soon as it goes past one of the limits
  // above; `max_lists` DL elements may be open at once before a refusal
  // for depth counts as too_many_lists.
  explicit Document(std::string_view text, std::size_t max_lists = kMaxOpenElements,
                    Pruning pruning = Pruning::keep_tree, Building building = Building::common_shape_first);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Refusal refusal() const { return refusal_; }
  // Whether the common-shape builder built the tree.
  bool built_directly() const { return built_directly_; }
  // The document node; only when nothing was refused.
  Node root() const;

  // The parse's memory and limits (used by the parser's token hook).
  class Arena;

 private:
  std::unique_ptr<Arena> arena_;
  std::unique_ptr<GumboInternalOptions> options_;
  GumboInternalOutput* output_ = nullptr;
  Refusal refusal_ = Refusal::none;
  bool built_directly_ = false;
};

}  // namespace tessaravine::app::html
