#include "shared/db/tag_lookup.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include <sqlite3.h>

#include "shared/db/guard.h"
#include "shared/util/background.h"

namespace tessaravine::db {
namespace {

// Ids bound per statement when looking up the tags of many bookmarks; well
// below the engine's parameter limit.
constexpr std::size_t kIdsPerStatement = 500;

// "?1", "?2", ... "?count".
std::vector<std::string> numbered_placeholders(std::size_t count) {
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 1; i <= count; ++i) out.push_back(fmt::format("?{}", i));
  return out;
}

// The look-up of the links of `count` ids; the text for a whole chunk is
// made once.
std::string links_of_ids_sql(std::size_t count) {
  auto make = [](std::size_t n) {
    return fmt::format("SELECT bookmark_id, tag_id FROM bookmark_tags WHERE bookmark_id IN ({})",
                       fmt::join(numbered_placeholders(n), ", "));
  };
  static const std::string whole_chunk = make(kIdsPerStatement);
  return count == kIdsPerStatement ? whole_chunk : make(count);
}

// A look-up by id costs about as much as reading this many links in one pass
// over all of them (measured on 100,000 bookmarks with 5 tags each, the
// links in the page cache).
constexpr std::int64_t kLinksPerIdLookUp = 14;

// A text column's value; nothing for another type, which never equals a text.
std::optional<std::string_view> text_column(const Row& row, int index) {
  if (row.is_null(index)) return std::nullopt;
  try {
    return row.get<std::string_view>(index);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Copies of many short texts in a few large blocks, which never move.
class TextArena {
 public:
  std::string_view keep(std::string_view text) {
    if (text.size() > kBlock - used_) {
      blocks_.push_back(std::make_unique<char[]>(std::max(kBlock, text.size())));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlock;
};

// Texts numbered in the order first added. A text is found by its hash,
// kept beside its number in an open table, so most texts that were never
// added are ruled out without comparing them. The texts are viewed, not
// copied: they must outlive the table.
class TextNumbers {
 public:
  explicit TextNumbers(std::size_t expected = 8) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    table_.assign(capacity, Entry{});
    texts_.reserve(expected);
  }
  std::size_t size() const { return texts_.size(); }
  std::string_view text(std::uint32_t number) const { return texts_[number]; }
  // The number of a text, or -1 when it was never added.
  std::int64_t find(std::string_view text) const {
    const std::size_t hash = hash_of(text);
    for (std::size_t at = hash & mask(); table_[at].number_plus_one != 0; at = (at + 1) & mask()) {
      const Entry& entry = table_[at];
      if (entry.hash == hash && texts_[entry.number_plus_one - 1] == text) return entry.number_plus_one - 1;
    }
    return -1;
  }
  // The number of a text, given the next one when it is new.
  std::uint32_t add(std::string_view text) {
    if (std::int64_t known = find(text); known >= 0) return static_cast<std::uint32_t>(known);
    const auto number = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(text);
    if (texts_.size() * 2 > table_.size()) {
      table_.assign(table_.size() * 2, Entry{});
      for (std::uint32_t n = 0; n < texts_.size(); ++n) place(n);
    } else {
      place(number);
    }
    return number;
  }

 private:
  struct Entry {
    std::size_t hash = 0;
    std::uint32_t number_plus_one = 0;  // 0 when free
  };
  // Eight bytes a step: ids are long, and the general string hash costs
  // more than the rest of a look-up.
  static std::size_t hash_of(std::string_view text) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h = text.size() * kMul;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, 8);
      h = (h ^ word) * kMul;
      h ^= h >> 29;
    }
    if (at < text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, text.size() - at);
      h = (h ^ word) * kMul;
      h ^= h >> 29;
    }
    h *= 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  std::size_t mask() const { return table_.size() - 1; }
  void place(std::uint32_t number) {
    const std::size_t hash = hash_of(texts_[number]);
    std::size_t at = hash & mask();
    while (table_[at].number_plus_one != 0) at = (at + 1) & mask();
    table_[at] = {hash, number + 1};
  }

  std::vector<Entry> table_;  // a power of two long, at most half full
  std::vector<std::string_view> texts_;
};

// The distinct ids of a request, each with a slot numbered in the order the
// ids first appear. The ids are viewed, not copied: they must outlive this.
class IdSlots {
 public:
  IdSlots() = default;
  explicit IdSlots(std::span<const std::string_view> ids) : slots_(ids.size()) {
    positions_.reserve(ids.size());
    for (std::string_view id : ids) positions_.push_back(slots_.add(id));
  }
  std::size_t size() const { return slots_.size(); }
  std::string_view id(std::uint32_t slot) const { return slots_.text(slot); }
  std::uint32_t slot_of_position(std::size_t position) const { return positions_[position]; }
  // The slot of an id, or -1 when it was not asked for.
  std::int64_t find(std::string_view id) const { return slots_.find(id); }
  // Like find, trying the slot after `previous` first: links are mostly
  // stored in the order the bookmarks were made, which is the order a
  // listing of them asks in.
  std::int64_t find_after(std::int64_t previous, std::string_view id) const {
    auto next = static_cast<std::size_t>(previous + 1);
    if (previous >= 0 && next < slots_.size() && slots_.text(static_cast<std::uint32_t>(next)) == id) {
      return static_cast<std::int64_t>(next);
    }
    return find(id);
  }
  // Like find, trying the slots beside `previous` first: a listing asks for
  // the bookmarks newest first, the reverse of the order links are stored in.
  std::int64_t find_near(std::int64_t previous, std::string_view id) const {
    if (previous > 0 && slots_.text(static_cast<std::uint32_t>(previous - 1)) == id) return previous - 1;
    return find_after(previous, id);
  }
  // The slot of an id, given the next one when it is new; the id is viewed.
  std::uint32_t add(std::string_view id) { return slots_.add(id); }

 private:
  TextNumbers slots_;
  std::vector<std::uint32_t> positions_;
};

// Whether one pass over every link reads less than looking `distinct_ids`
// up: chunked look-ups cost a tree search per id; one pass over the links
// costs a step per link. The largest rowid bounds the number of links from
// above.
bool one_pass_is_cheaper(Connection& conn, std::size_t distinct_ids) {
  auto links = conn.query_scalar<std::optional<std::int64_t>>("SELECT MAX(rowid) FROM bookmark_tags").value_or(0);
  return links / kLinksPerIdLookUp <= static_cast<std::int64_t>(distinct_ids);
}

// The links of the slots asked for, each naming its tag by a number given
// to each tag id in the order first met.
class Links {
 public:
  struct Link {
    std::uint32_t slot;
    std::uint32_t tag;  // number of the tag id
  };

  void add(std::uint32_t slot, std::string_view tag_id) {
    std::int64_t tag = numbers_.find(tag_id);
    if (tag < 0) tag = numbers_.add(owned_.keep(tag_id));
    links_.push_back({slot, static_cast<std::uint32_t>(tag)});
  }
  const std::vector<Link>& links() const { return links_; }
  std::size_t tag_count() const { return numbers_.size(); }
  std::string_view tag_id(std::uint32_t tag) const { return numbers_.text(tag); }
  // The number of a tag id met before.
  std::uint32_t tag_of(std::string_view tag_id) const { return static_cast<std::uint32_t>(numbers_.find(tag_id)); }

 private:
  std::vector<Link> links_;
  TextArena owned_;  // the tag ids
  TextNumbers numbers_;
};

// The links of the slots from `first` on, looking the ids up in chunks. The
// key index of the links holds both columns, so no row of the table itself
// is read.
void add_links_by_ids(Connection& conn, const IdSlots& slots, std::uint32_t first, Links& out) {
  // Asking for the ids in key order keeps each statement's index look-ups
  // on neighbouring pages.
  std::vector<std::uint32_t> order;
  order.reserve(slots.size() - first);
  for (std::uint32_t slot = first; slot < slots.size(); ++slot) order.push_back(slot);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return slots.id(a) < slots.id(b); });

  for (std::size_t start = 0; start < order.size(); start += kIdsPerStatement) {
    std::size_t count = std::min(kIdsPerStatement, order.size() - start);
    Statement stmt = conn.prepare_cached(links_of_ids_sql(count));
    // The ids stay where they are until the statement is done with them.
    for (std::size_t i = 0; i < count; ++i) stmt.bind_borrowed(static_cast<int>(i) + 1, slots.id(order[start + i]));
    // Rows come grouped by bookmark, so each group needs one slot look-up.
    std::int64_t current = -1;
    while (stmt.step()) {
      Row row = stmt.row();
      auto id = row.get<std::string_view>(0);
      if (current < 0 || id != slots.id(static_cast<std::uint32_t>(current))) current = slots.find(id);
      auto tag_id = text_column(row, 1);
      if (current >= 0 && tag_id) out.add(static_cast<std::uint32_t>(current), *tag_id);
    }
  }
}

Links links_by_ids(Connection& conn, const IdSlots& slots) {
  Links out;
  add_links_by_ids(conn, slots, 0, out);
  return out;
}

// The links of every slot from one pass over all links.
Links links_from_all(Connection& conn, const IdSlots& slots) {
  Links out;
  Statement stmt = conn.prepare_cached("SELECT bookmark_id, tag_id FROM bookmark_tags");
  // A bookmark's links usually stand together, so its id is looked up once
  // per run of links.
  std::string last_id;
  bool started = false;
  std::int64_t last_slot = -1;  // of last_id; -1 when it was not asked for
  std::int64_t last_found = -1;
  while (stmt.step()) {
    Row row = stmt.row();
    auto text = text_column(row, 0);
    if (!text) continue;  // never equal to an id asked for
    std::string_view bookmark_id = *text;
    if (!started || bookmark_id != last_id) {
      started = true;
      last_id.assign(bookmark_id);
      last_slot = slots.find_after(last_found, bookmark_id);
      if (last_slot >= 0) last_found = last_slot;
    }
    if (last_slot < 0) continue;
    auto tag_id = text_column(row, 1);
    if (tag_id) out.add(static_cast<std::uint32_t>(last_slot), *tag_id);  // else never equal to a tag's id
  }
  return out;
}

// The links of every bookmark from one pass over all links, each bookmark
// id given a slot (kept in `ids`) as it is met.
void add_every_link(Connection& conn, IdSlots& slots, TextArena& ids, Links& out) {
  Statement stmt = conn.prepare_cached("SELECT bookmark_id, tag_id FROM bookmark_tags");
  std::string_view last_id;
  std::uint32_t last_slot = 0;
  bool started = false;
  while (stmt.step()) {
    Row row = stmt.row();
    auto bookmark_id = text_column(row, 0);
    auto tag_id = text_column(row, 1);
    if (!bookmark_id || !tag_id) continue;  // never equal to an id or a tag's id
    if (!started || *bookmark_id != last_id) {
      started = true;
      std::int64_t known = slots.find(*bookmark_id);
      last_slot = known >= 0 ? static_cast<std::uint32_t>(known) : slots.add(ids.keep(*bookmark_id));
      last_id = slots.id(last_slot);
    }
    out.add(last_slot, *tag_id);
  }
}

// The tags the links name, each read once, and each slot's list in name
// order (ties by rowid). A link to a tag that does not exist is passed
// over, as a join would.
TagRefs resolve_links(Connection& conn, std::size_t slot_count, const Links& links) {
  struct Found {
    Tag tag;
    std::int64_t rowid = 0;
  };
  const std::size_t tag_count = links.tag_count();
  std::vector<std::optional<Found>> found(tag_count);
  for (std::size_t start = 0; start < tag_count; start += kIdsPerStatement) {
    std::size_t count = std::min(kIdsPerStatement, tag_count - start);
    std::string sql = fmt::format("SELECT rowid, id, name, color, created_at FROM tags WHERE id IN ({})",
                                  fmt::join(numbered_placeholders(count), ", "));
    Statement stmt = conn.prepare_cached(sql);
    for (std::size_t i = 0; i < count; ++i)
      stmt.bind(static_cast<int>(i) + 1, links.tag_id(static_cast<std::uint32_t>(start + i)));
    while (stmt.step()) {
      Row row = stmt.row();
      Found tag{tag_from_columns(row, 1), row.get<std::int64_t>(0)};
      found[links.tag_of(tag.tag.id)] = std::move(tag);
    }
  }

  // The tags that exist, in name order: their place in that order is their
  // place in the result.
  TagRefs out;
  constexpr std::uint32_t kMissing = UINT32_MAX;
  std::vector<std::uint32_t> place(tag_count, kMissing);
  {
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < found.size(); ++i)
      if (found[i]) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      if (found[a]->tag.name != found[b]->tag.name) return found[a]->tag.name < found[b]->tag.name;
      return found[a]->rowid < found[b]->rowid;
    });
    out.tags.reserve(order.size());
    for (std::uint32_t i : order) {
      place[i] = static_cast<std::uint32_t>(out.tags.size());
      out.tags.push_back(std::move(found[i]->tag));
    }
  }

  // Group the links by slot (counting sort), then order each group.
  out.first.assign(slot_count + 1, 0);
  for (const auto& link : links.links())
    if (place[link.tag] != kMissing) ++out.first[link.slot + 1];
  for (std::size_t slot = 0; slot < slot_count; ++slot) out.first[slot + 1] += out.first[slot];
  out.refs.resize(out.first.back());
  {
    std::vector<std::uint32_t> next(out.first.begin(), out.first.end() - 1);
    for (const auto& link : links.links())
      if (place[link.tag] != kMissing) out.refs[next[link.slot]++] = place[link.tag];
  }
  for (std::size_t slot = 0; slot < slot_count; ++slot)
    std::sort(out.refs.begin() + out.first[slot], out.refs.begin() + out.first[slot + 1]);
  return out;
}

}  // namespace

Tag tag_from_columns(const Row& row, int first) {
  Tag tag;
  tag.id = row.get<std::string>(first);
  tag.name = row.get<std::string>(first + 1);
  tag.color = row.get<std::optional<std::string>>(first + 2);
  tag.created_at = row.get<std::string>(first + 3);
  return tag;
}

std::vector<std::string> placeholder_list(std::span<const std::string> ids) {
  return numbered_placeholders(ids.size());
}

std::vector<Tag> TagRefs::copy_of(std::size_t position) const {
  std::vector<Tag> out;
  auto places = of(position);
  out.reserve(places.size());
  for (std::uint32_t place : places) out.push_back(tags[place]);
  return out;
}

TagRefs join_tag_refs(std::vector<TagRefs>&& parts) {
  TagRefs out;
  out.first.assign(1, 0);
  std::unordered_map<std::string, std::uint32_t> place_of;  // tag id -> place in out.tags
  for (TagRefs& part : parts) {
    std::vector<std::uint32_t> place(part.tags.size());
    for (std::size_t t = 0; t < part.tags.size(); ++t) {
      auto [at, added] = place_of.try_emplace(part.tags[t].id, static_cast<std::uint32_t>(out.tags.size()));
      if (added) out.tags.push_back(std::move(part.tags[t]));
      place[t] = at->second;
    }
    const auto lists_before = static_cast<std::uint32_t>(out.first.size() - 1);
    for (std::size_t list = 0; list + 1 < part.first.size(); ++list) {
      // Each list keeps its order (the tags' names).
      for (std::uint32_t r = part.first[list]; r < part.first[list + 1]; ++r) out.refs.push_back(place[part.refs[r]]);
      out.first.push_back(static_cast<std::uint32_t>(out.refs.size()));
    }
    for (std::uint32_t list : part.list_of) out.list_of.push_back(lists_before + list);
  }
  return out;
}

Result<TagRefs> get_tag_refs(Connection& conn, std::span<const std::string_view> bookmark_ids) {
  return guard([&]() -> Result<TagRefs> {
    IdSlots slots(bookmark_ids);
    TagRefs out;
    if (slots.size() > 0) {
      out = resolve_links(
          conn, slots.size(),
          one_pass_is_cheaper(conn, slots.size()) ? links_from_all(conn, slots) : links_by_ids(conn, slots));
    } else {
      out.first.assign(1, 0);
    }
    out.list_of.reserve(bookmark_ids.size());
    for (std::size_t i = 0; i < bookmark_ids.size(); ++i) out.list_of.push_back(slots.slot_of_position(i));
    return out;
  });
}

struct TagReadAhead::State {
  explicit State(Connection& conn) : helper(conn) {}

  // The helper's task: the links of every bookmark, or of the ids as they
  // are added.
  void run(std::optional<std::size_t> whole_space_items) {
    try {
      if (whole_space_items) {
        if (one_pass_is_cheaper(helper, *whole_space_items)) {
          every_link.store(true, std::memory_order_relaxed);
          add_every_link(helper, slots, every_id, links);
          refs = resolve_links(helper, slots.size() + 1, links);
          return;
        }
      }
      for (;;) {
        std::vector<std::string_view> batch;
        {
          std::unique_lock lock(mutex);
          wake.wait(lock, [&] { return done || pending.size() >= kIdsPerStatement; });
          if (pending.empty() && done) break;
          batch.swap(pending);
        }
        const auto first = static_cast<std::uint32_t>(slots.size());
        for (std::string_view id : batch) slots.add(id);
        add_links_by_ids(helper, slots, first, links);
      }
      refs = resolve_links(helper, slots.size() + 1, links);
    } catch (...) {
      failure = std::current_exception();
    }
  }

  Connection& helper;
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;                      // no more ids will come
  std::vector<std::string_view> pending;  // in `given`, not yet looked up
  TextArena given;                        // the added ids, under the mutex
  std::atomic<bool> every_link{false};    // then the added ids are not needed
  // The helper's own until it has ended.
  TextArena every_id;
  IdSlots slots;
  Links links;
  TagRefs refs;  // of the slots, and one more, empty, for ids without links
  std::exception_ptr failure;
  background::Task task;
};

TagReadAhead::TagReadAhead(Connection& helper, std::optional<std::size_t> whole_space_items)
    : state_(std::make_unique<State>(helper)) {
  state_->task =
      background::start("tv-tag-read", [state = state_.get(), whole_space_items] { state->run(whole_space_items); });
}

TagReadAhead::~TagReadAhead() {
  if (!state_->task.joinable()) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->pending.clear();  // nobody waits for their tags
    state_->done = true;
  }
  state_->wake.notify_one();
  sqlite3_interrupt(state_->helper.raw());
  state_->task.cancel();
}

void TagReadAhead::add(std::span<const std::string_view> ids) {
  if (state_->every_link.load(std::memory_order_relaxed)) return;
  bool enough = false;
  {
    std::lock_guard lock(state_->mutex);
    for (std::string_view id : ids) state_->pending.push_back(state_->given.keep(id));
    enough = state_->pending.size() >= kIdsPerStatement;
  }
  if (enough) state_->wake.notify_one();
}

TagRefs TagReadAhead::finish(std::span<const std::string_view> ids) {
  State& state = *state_;
  {
    std::lock_guard lock(state.mutex);
    state.done = true;
  }
  state.wake.notify_one();
  state.task.join();
  if (state.failure) std::rethrow_exception(state.failure);
  TagRefs out = std::move(state.refs);
  const auto none = static_cast<std::uint32_t>(state.slots.size());
  out.list_of.reserve(ids.size());
  std::int64_t previous = -1;
  for (std::string_view id : ids) {
    std::int64_t slot = state.slots.find_near(previous, id);
    if (slot >= 0) previous = slot;
    out.list_of.push_back(slot >= 0 ? static_cast<std::uint32_t>(slot) : none);
  }
  return out;
}

}  // namespace tessaravine::db
