#pragma once

// Browsers write their bookmark files in one plain shape: a DOCTYPE, a
// comment, META, TITLE and H1, then DL lists of DT items, each a link or
// an H3 folder with its own list, with P, HR and DD between. The general
// HTML parse spends most of an import's reading on such a file. This
// builder reads that shape with a tag scanner and builds the tree the
// general parse builds for it (HTML5 tree construction, restricted to these
// elements), keeping each link's DT bare (pruned_record.h). At
// anything else (another element, a comment or an entity among the lists,
// a control character, an unclosed link, a tag the rules would ignore or
// move) it gives up, and the general parse reads the file.
//
// Of the nodes before the first DL and after it closes, which the reader
// never looks at, only html, body and the DL itself are built.

#include <cstddef>
#include <string_view>

struct GumboInternalOutput;

namespace tessaravine::app::html {

// Where the tree's blocks come from: `take` returns uninitialised memory
// that lives as long as the tree, and never fails.
struct TreeMemory {
  void* owner;
  void* (*take)(void* owner, std::size_t size);
};

// The tree of `text`, its texts pointing into `text` where they read as
// written; none when the text leaves the common shape, nests its elements
// more than 48 deep, or when the tree would take more than `memory_budget`
// bytes (the general parse then reads the file, under its own limits).
GumboInternalOutput* build_common_shape(std::string_view text, TreeMemory memory, std::size_t memory_budget);

}  // namespace tessaravine::app::html
