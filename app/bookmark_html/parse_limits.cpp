#include "app/bookmark_html/parse_limits.h"

#include <gumbo.h>

#include <cstdint>
#include <cstring>
#include <vector>

// The walk up from a new node reads blocks of the arena that may have been
// given back (and are poisoned where the build has an address sanitizer):
// every address is checked to lie in the arena first, so what it reads may
// be stale but is always there.
#if defined(__clang__) || defined(__GNUC__)
#define TV_READS_STALE_BLOCKS __attribute__((no_sanitize("address")))
#else
#define TV_READS_STALE_BLOCKS
#endif

namespace tessaravine::app::html {

namespace {

// A browser's file costs a few units of work per byte (an allocation, which
// the parser makes several times per tag, counted at its depth) and 10 to
// 20 bytes of tree; unusual shapes (comments among the items, unclosed
// links, misnested formatting) not many more. The budgets leave room many
// times above that, for folders nested well over a hundred deep, while a
// file that keeps a thousand elements open to be searched by every tag
// costs 750 units per byte and is refused within its first fifth.
constexpr std::size_t kWorkPerByte = 128;
constexpr std::size_t kWorkBase = std::size_t{1} << 24;
constexpr std::size_t kMemoryPerByte = 128;
constexpr std::size_t kMemoryBase = std::size_t{64} << 20;

// Allocations a new node may wait to show in the tree (the parser inserts
// it after a few more), and the longest walk from a node to the document:
// past twice the depth limit the file went over it earlier.
constexpr unsigned kPatience = 16;
constexpr std::size_t kLongestWalk = 2 * kMaxOpenElements + 64;

// An enumerator as stored, read as a number: a stale block may hold any.
template <class Enum>
unsigned stored_value(const Enum& field) {
  unsigned value = 0;
  static_assert(sizeof(value) == sizeof(field));
  std::memcpy(&value, &field, sizeof(value));
  return value;
}

unsigned node_type(const GumboNode* node) { return stored_value(node->type); }

bool is_element_type(unsigned type) { return type == GUMBO_NODE_ELEMENT || type == GUMBO_NODE_TEMPLATE; }

const GumboVector* children_of(const GumboNode* node, unsigned type) {
  if (type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (is_element_type(type)) return &node->v.element.children;
  return nullptr;
}

}  // namespace

std::size_t tree_memory_budget(std::size_t input_size) { return input_size * kMemoryPerByte + kMemoryBase; }

ParseLimits::ParseLimits(ParseArena& arena, std::size_t input_size, std::size_t max_lists, StopParse stop)
    : arena_(arena),
      max_lists_(max_lists),
      stop_(stop),
      work_budget_(input_size * kWorkPerByte + kWorkBase),
      memory_budget_(tree_memory_budget(input_size)) {}

void* ParseLimits::allocate(void* self, std::size_t size) {
  auto& limits = *static_cast<ParseLimits*>(self);
  limits.before_allocation();
  void* block = limits.arena_.take(size);
  limits.after_allocation(block, size);
  return block;
}

void ParseLimits::deallocate(void* self, void* block) {
  auto& limits = *static_cast<ParseLimits*>(self);
  // A node given back is no longer one to wait for.
  for (std::size_t i = 0; i < limits.candidate_count_; ++i) {
    if (limits.candidates_[i].node == block) limits.candidates_[i].waited = kPatience;
  }
  limits.arena_.give_back(block);
}

void ParseLimits::before_allocation() {
  if (refusal_ != Refusal::none) return;
  look_at_new_nodes();
  work_ += depth_ + 1;
  if (work_ > work_budget_) refuse(Refusal::too_complex);
}

void ParseLimits::after_allocation(void* block, std::size_t size) {
  if (refusal_ != Refusal::none) return;
  if (arena_.live_bytes() > memory_budget_) refuse(Refusal::too_complex);
  if (size != sizeof(GumboNode)) return;
  // Cleared, so that what a reused block held never reads as a node.
  std::memset(block, 0, size);
  if (candidate_count_ == kCandidates) {
    for (std::size_t i = 1; i < kCandidates; ++i) candidates_[i - 1] = candidates_[i];
    --candidate_count_;
  }
  candidates_[candidate_count_++] = {static_cast<const GumboNode*>(block), 0};
}

// The nodes allocated lately that now show in the tree: the newest sets the
// depth the next allocations are counted at.
void ParseLimits::look_at_new_nodes() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < candidate_count_; ++i) {
    Candidate candidate = candidates_[i];
    Place place;
    if (candidate.waited < kPatience && find_place(candidate.node, place)) {
      depth_ = place.depth;
      check_place(place);
      if (refusal_ != Refusal::none) return;
    } else if (++candidate.waited < kPatience) {
      candidates_[kept++] = candidate;
    }
  }
  candidate_count_ = kept;
}

TV_READS_STALE_BLOCKS bool ParseLimits::find_place(const GumboNode* node, Place& place) const {
  Place found;
  bool above_foreign = true;
  const GumboNode* at = node;
  for (std::size_t step = 0; step < kLongestWalk; ++step) {
    if (!arena_.holds(at, sizeof(GumboNode))) return false;
    const unsigned type = node_type(at);
    if (is_element_type(type)) {
      ++found.depth;
      const GumboElement& element = at->v.element;
      if (stored_value(element.tag_namespace) != GUMBO_NAMESPACE_HTML) {
        if (above_foreign) ++found.foreign;
      } else {
        above_foreign = false;
        if (stored_value(element.tag) == GUMBO_TAG_DL) ++found.lists;
      }
    } else if (type != GUMBO_NODE_DOCUMENT && (at != node || type > GUMBO_NODE_TEMPLATE)) {
      return false;
    }
    const GumboNode* parent = at->parent;
    if (parent == nullptr) {
      if (type != GUMBO_NODE_DOCUMENT) return false;
      place = found;
      return true;
    }
    if (!arena_.holds(parent, sizeof(GumboNode))) return false;
    const GumboVector* siblings = children_of(parent, node_type(parent));
    if (siblings == nullptr || siblings->length > siblings->capacity ||
        !arena_.holds(siblings->data, std::size_t{siblings->capacity} * sizeof(void*)) ||
        at->index_within_parent >= siblings->length || siblings->data[at->index_within_parent] != at) {
      return false;
    }
    at = parent;
  }
  return false;
}

void ParseLimits::check_place(const Place& place) {
  if (place.depth > kMaxOpenElements) refuse(place.lists > max_lists_ ? Refusal::too_many_lists : Refusal::too_deep);
  if (place.foreign > kMaxForeignElements) refuse(Refusal::foreign_too_deep);
}

void ParseLimits::check_tree(const GumboNode* document) {
  struct Level {
    const GumboVector* children;
    unsigned next;
    Place place;
  };
  std::vector<Level> levels;
  if (const GumboVector* children = children_of(document, node_type(document))) levels.push_back({children, 0, {}});
  while (!levels.empty() && refusal_ == Refusal::none) {
    Level& level = levels.back();
    if (level.next >= level.children->length) {
      levels.pop_back();
      continue;
    }
    const auto* node = static_cast<const GumboNode*>(level.children->data[level.next++]);
    const unsigned type = node_type(node);
    if (!is_element_type(type)) continue;
    const GumboElement& element = node->v.element;
    Place place = level.place;
    ++place.depth;
    const bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
    place.foreign = html ? 0 : place.foreign + 1;
    if (html && element.tag == GUMBO_TAG_DL) ++place.lists;
    check_place(place);
    if (element.children.length > 0) levels.push_back({&element.children, 0, place});
  }
}

void ParseLimits::refuse(Refusal why) {
  if (refusal_ != Refusal::none) return;
  refusal_ = why;
  if (stop_ != nullptr) stop_(why);
}

}  // namespace tessaravine::app::html
