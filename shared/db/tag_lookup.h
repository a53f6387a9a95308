#pragma once

// Reading the tags of many bookmarks at once, the way a listing needs them:
// chunked look-ups by id or one pass over every link, whichever reads less.
// Functions take the caller's connection, which belongs to one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/models/tag.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// The tags of many bookmarks without a copy of each tag per bookmark: every
// tag met once, and for each id asked for the places of its tags in name
// order. A repeated id shares the list of its first place.
struct TagRefs {
  std::vector<Tag> tags;
  std::vector<std::uint32_t> list_of;  // per id asked for, in the order given
  std::vector<std::uint32_t> first;    // list k is refs[first[k]] .. refs[first[k + 1] - 1]
  std::vector<std::uint32_t> refs;     // places in `tags`

  // The places in `tags` of the tags of the id asked for at `position`.
  std::span<const std::uint32_t> of(std::size_t position) const {
    const std::uint32_t list = list_of[position];
    return {refs.data() + first[list], refs.data() + first[list + 1]};
  }
  // The same tags as a list of their own.
  std::vector<Tag> copy_of(std::size_t position) const;
};

// The tags of the ids of each of `parts` in turn, as one TagRefs over all
// of them (each tag once).
TagRefs join_tag_refs(std::vector<TagRefs>&& parts);

// The tags of each id in the order given, as references; see TagRefs. The
// links are read by looking the ids up in chunks or in one pass over every
// link, whichever reads less; both give the same result.
Result<TagRefs> get_tag_refs(Connection& conn, std::span<const std::string_view> bookmark_ids);

// The tags of bookmarks read on a second connection to the file, as a
// background task ("tv-tag-read"), while the caller reads the rows on its
// connection; when no thread is free, finish reads them on the caller's.
// Both connections must read one state of the file (SharedRead) until
// finish returns. The object itself is used from the caller's thread.
class TagReadAhead {
 public:
  // `whole_space_items`: the ids will be every item of a space that holds
  // this many, so one pass over all links is started at once when it reads
  // less than looking the ids up. Otherwise the ids given to add are looked
  // up as they come.
  TagReadAhead(Connection& helper, std::optional<std::size_t> whole_space_items);
  TagReadAhead(const TagReadAhead&) = delete;
  TagReadAhead& operator=(const TagReadAhead&) = delete;
  // Stops the helper's reading when finish was not called, and waits for it.
  ~TagReadAhead();

  // More ids whose tags are wanted (copied).
  void add(std::span<const std::string_view> ids);
  // Waits for the helper; the tags of each id in the order given, as
  // get_tag_refs gives them. Throws the helper's db::Error.
  TagRefs finish(std::span<const std::string_view> ids);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// "?1", "?2", ... one numbered parameter per id.
std::vector<std::string> placeholder_list(std::span<const std::string> ids);

// A tag from four columns (id, name, color, created_at) starting at `first`.
Tag tag_from_columns(const Row& row, int first);

}  // namespace tessaravine::db
