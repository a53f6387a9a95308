#pragma once

// How a DT or DD that the tree keeps bare stores what it held: gumbo's own
// node, marked among its parse flags, its children's place taking a record
// of the texts and link attributes the reader needs. Made by the builder of
// common-shape files, read by the document's nodes.

#include <gumbo.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessaravine::app::html {

// gumbo only ever adds its own low bits to a node's parse flags.
inline constexpr unsigned kPrunedFlag = 1u << 30;

// What a bare DT held (a DD: its text as the text before, the rest empty).
// Each text points into the parsed text where that holds the same bytes,
// else into a copy in the tree's memory.
struct PrunedRecord {
  enum Part { before, title, after, href, icon, add_date, kParts };
  const char* data[kParts];
  std::uint32_t size[kParts];
  std::uint32_t present;  // a bit per attribute part; the texts are always there
};

// The flags as bits: with ours among them they are no value of gumbo's enum.
inline unsigned parse_flag_bits(const GumboNode* node) {
  unsigned bits = 0;
  static_assert(sizeof(bits) == sizeof(node->parse_flags));
  std::memcpy(&bits, &node->parse_flags, sizeof(bits));
  return bits;
}

inline const PrunedRecord* pruned_record(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT || (parse_flag_bits(node) & kPrunedFlag) == 0) return nullptr;
  return reinterpret_cast<const PrunedRecord*>(node->v.element.children.data);
}

inline std::string_view record_part(const PrunedRecord& record, int part) {
  return {record.data[part], record.size[part]};
}

// Makes `node` a bare element holding `record`.
inline void keep_bare(GumboNode* node, PrunedRecord* record) {
  GumboVector& kids = node->v.element.children;
  kids.data = reinterpret_cast<void**>(record);
  kids.length = 0;
  kids.capacity = 0;
  const unsigned bits = parse_flag_bits(node) | kPrunedFlag;
  std::memcpy(&node->parse_flags, &bits, sizeof(bits));
}

}  // namespace tessaravine::app::html
