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
  // The common case, a title of one text node, needs no walk.
  if (const GumboVector* kids = children_of(node_); kids && kids->length == 1) {
    const auto* only = static_cast<const GumboNode*>(kids->data[0]);
    if (is_text_node(only)) return only->v.text.text;
  }
  std::string out;
  walk_descendants(node_, [&](const GumboNode* node) {
    if (is_text_node(node)) out += node->v.text.text;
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
// per tag and attribute) and frees few of them before the whole tree goes.
// Cutting them from one reserved region costs a pointer bump each, faults
// the memory in large pages where the system allows, and frees the tree at
// once. Large blocks (growing text buffers) still come from malloc and are
// freed when the parser lets them go, and once the region is full the rest
// comes from malloc too, so odd files use no more memory than before.
//
// First touching fresh memory costs the system about as much as the parse
// itself spends on it, so a second thread faults the region in a few large
// pages ahead of the parser (leaving contents alone), while the parsing
// thread only bumps its pointer. Without that support the parser faults its
// own pages, as before.
class Document::Arena {
 public:
  Arena(std::size_t input_size, std::size_t max_lists)
      : max_lists_(max_lists),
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
  static void deallocate(void* self, void* block) { static_cast<Arena*>(self)->give_back(block); }

 private:
  static constexpr std::size_t kHugePage = 2u << 20;
  static constexpr std::size_t kLargeBlock = 64u << 10;
  // How far ahead of the parser memory is faulted in: more than it uses
  // while one large page is being faulted, little beside the tree.
  static constexpr std::size_t kFaultAhead = 8 * kHugePage;
  static constexpr std::size_t kFaultAheadFrom = 1u << 20;
  static constexpr std::size_t kStop = ~std::size_t{0};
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

  void* take(std::size_t size) {
    // The parser's structures hold nothing wider than a pointer.
    const std::size_t rounded = size == 0 ? 8 : (size + 7) & ~std::size_t{7};
    // The tree's memory grows with the file; copies of formatting elements
    // that the tree building makes can otherwise multiply it.
    allocated_ += rounded;
    if (allocated_ > memory_budget_) stop(Refusal::too_complex);
    if (rounded < kLargeBlock && size_ - used_ >= rounded) {
      void* block = base_ + used_;
      used_ += rounded;
      // One wake-up per large page used.
      if (used_ >= next_request_) {
        next_request_ = used_ + kHugePage;
        wanted_.store(used_ + kFaultAhead, std::memory_order_release);
        wanted_.notify_one();
      }
      return block;
    }
    void* block = std::malloc(size);
    if (block == nullptr) throw std::bad_alloc();
    malloced_.emplace(block, rounded);
    return block;
  }

  void give_back(void* block) {
    if (block == nullptr || owns(block)) return;
    auto found = malloced_.find(block);
    if (found == malloced_.end()) return;
    allocated_ -= found->second;
    malloced_.erase(found);
    std::free(block);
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

Document::Document(std::string_view text, std::size_t max_lists)
    : arena_(std::make_unique<Arena>(text.size(), max_lists)),
      options_(std::make_unique<GumboOptions>(kGumboDefaultOptions)) {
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
