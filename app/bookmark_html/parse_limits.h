#pragma once

// What a general HTML parse (gumbo) may cost, checked where the parser lets
// us look: at each of its memory allocations, which it makes at every tag it
// reads. The parser spends time on each token in proportion to the elements
// it holds open, and a tag deep in the tree has as many open around it, so
// the checks look at the tree as it grows: the depth of the node the parser
// last added (its elements above it, the SVG or MathML ones among them), the
// memory its tree holds, and a count of work (that depth for every
// allocation). A file past one of the limits is refused as soon as that
// shows; the finished tree is checked once more for what the allocations
// did not show.
//
// The budgets grow in proportion to the file, with room for any file a
// browser or a person writes: an unusual file that reads at one size reads
// at twice that size. What the checks cannot see (the time spent on text
// inside formatting elements, a fault of the parser) is bounded by the
// limits of the process that parses (reader_process.h).
//
// Used by the thread that parses.

#include <cstddef>

#include "app/bookmark_html/parse_arena.h"

struct GumboInternalNode;

namespace tessaravine::app::html {

// Elements a parse may hold open inside each other, and SVG or MathML
// elements among them: an end tag among those is compared with each by name.
inline constexpr std::size_t kMaxOpenElements = 1024;
inline constexpr std::size_t kMaxForeignElements = 32;

// Why a parse was stopped.
enum class Refusal {
  none,
  too_deep,          // more than kMaxOpenElements elements inside each other
  too_many_lists,    // as too_deep, with more than the caller's DL levels among them
  foreign_too_deep,  // more than kMaxForeignElements SVG or MathML elements inside each other
  too_complex,       // the work or memory the file costs grows faster than its size
  unchecked,         // the file could not be parsed under these limits
};

// The bytes a document's tree may take for a file of `input_size` bytes.
std::size_t tree_memory_budget(std::size_t input_size);

// Called at the first refusal, from inside the parser, where the process
// that parses ends: it must not return.
using StopParse = void (*)(Refusal);

class ParseLimits {
 public:
  // Without `stop`, a refusal is noted and the parse runs to its end.
  ParseLimits(ParseArena& arena, std::size_t input_size, std::size_t max_lists, StopParse stop);

  // gumbo's allocator and deallocator, `self` being the limits.
  static void* allocate(void* self, std::size_t size);
  static void deallocate(void* self, void* block);

  // The finished tree: the depths the allocations did not show.
  void check_tree(const GumboInternalNode* document);

  Refusal refusal() const { return refusal_; }

 private:
  // A node the parser allocated, until it shows in the tree.
  struct Candidate {
    const GumboInternalNode* node;
    unsigned waited;
  };
  // Where a node sits: its elements from the document down (itself
  // included), the HTML lists among them, and the SVG or MathML elements
  // right above it (itself included).
  struct Place {
    std::size_t depth = 0;
    std::size_t lists = 0;
    std::size_t foreign = 0;
  };
  static constexpr std::size_t kCandidates = 8;

  void before_allocation();
  void after_allocation(void* block, std::size_t size);
  void look_at_new_nodes();
  bool find_place(const GumboInternalNode* node, Place& place) const;
  void check_place(const Place& place);
  void refuse(Refusal why);

  ParseArena& arena_;
  std::size_t max_lists_;
  StopParse stop_;
  std::size_t work_budget_;
  std::size_t memory_budget_;
  std::size_t work_ = 0;
  std::size_t depth_ = 0;
  Candidate candidates_[kCandidates] = {};
  std::size_t candidate_count_ = 0;
  Refusal refusal_ = Refusal::none;
};

}  // namespace tessaravine::app::html
