#include "shared/db/tag_lookup.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "shared/db/guard.h"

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

// A look-up by id costs about as much as reading this many links in one pass
// over all of them (more than the pass's pages suggest once the links no
// longer all fit the page cache: scattered look-ups decrypt more pages).
constexpr std::int64_t kLinksPerIdLookUp = 32;

// A text column's value; nothing for another type, which never equals a text.
std::optional<std::string_view> text_column(const Row& row, int index) {
  if (row.is_null(index)) return std::nullopt;
  try {
    return row.get<std::string_view>(index);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Lets maps keyed by std::string be searched with a std::string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The distinct ids of a request, each with a slot numbered in the order the
// ids first appear. The ids are viewed, not copied: they must outlive this.
class IdSlots {
 public:
  explicit IdSlots(std::span<const std::string_view> ids) {
    std::size_t capacity = 16;
    while (capacity < ids.size() * 2) capacity *= 2;
    table_.assign(capacity, 0);
    mask_ = capacity - 1;
    positions_.reserve(ids.size());
    for (std::string_view id : ids) {
      std::size_t at = std::hash<std::string_view>{}(id) & mask_;
      while (table_[at] != 0 && distinct_[table_[at] - 1] != id) at = (at + 1) & mask_;
      if (table_[at] == 0) {
        distinct_.push_back(id);
        table_[at] = static_cast<std::uint32_t>(distinct_.size());
      }
      positions_.push_back(table_[at] - 1);
    }
  }
  std::size_t size() const { return distinct_.size(); }
  std::string_view id(std::uint32_t slot) const { return distinct_[slot]; }
  std::uint32_t slot_of_position(std::size_t position) const { return positions_[position]; }
  // The slot of an id, or -1 when it was not asked for.
  std::int64_t find(std::string_view id) const {
    std::size_t at = std::hash<std::string_view>{}(id) & mask_;
    while (table_[at] != 0) {
      if (distinct_[table_[at] - 1] == id) return table_[at] - 1;
      at = (at + 1) & mask_;
    }
    return -1;
  }
  // Like find, trying the slot after `previous` first: links are mostly
  // stored in the order the bookmarks were made, which is the order a
  // listing of them asks in.
  std::int64_t find_after(std::int64_t previous, std::string_view id) const {
    auto next = static_cast<std::size_t>(previous + 1);
    if (previous >= 0 && next < distinct_.size() && distinct_[next] == id) return static_cast<std::int64_t>(next);
    return find(id);
  }

 private:
  std::vector<std::uint32_t> table_;  // open addressing: slot + 1, 0 when free
  std::size_t mask_ = 0;
  std::vector<std::string_view> distinct_;
  std::vector<std::uint32_t> positions_;
};

// Chunked look-ups cost a tree search per id; one pass over the links costs
// a step per link. The largest rowid bounds the number of links from above.
TagLookUp cheaper_look_up(Connection& conn, std::size_t distinct_ids) {
  auto links = conn.query_scalar<std::optional<std::int64_t>>("SELECT MAX(rowid) FROM bookmark_tags").value_or(0);
  return links / kLinksPerIdLookUp <= static_cast<std::int64_t>(distinct_ids) ? TagLookUp::all_links
                                                                             : TagLookUp::by_ids;
}

// The tags of every slot, looking the ids up in chunks.
std::vector<std::vector<Tag>> tags_by_ids(Connection& conn, const IdSlots& slots) {
  std::vector<std::vector<Tag>> by_slot(slots.size());
  // Asking for the ids in key order keeps each statement's index look-ups
  // on neighbouring pages.
  std::vector<std::uint32_t> order(slots.size());
  for (std::uint32_t slot = 0; slot < order.size(); ++slot) order[slot] = slot;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return slots.id(a) < slots.id(b); });

  for (std::size_t start = 0; start < order.size(); start += kIdsPerStatement) {
    std::size_t count = std::min(kIdsPerStatement, order.size() - start);
    std::string sql = fmt::format(
        "SELECT bt.bookmark_id, t.id, t.name, t.color, t.created_at FROM bookmark_tags bt "
        "INNER JOIN tags t ON bt.tag_id = t.id WHERE bt.bookmark_id IN ({}) ORDER BY bt.bookmark_id, t.name, t.rowid",
        fmt::join(numbered_placeholders(count), ", "));
    Statement stmt = conn.prepare_cached(sql);
    for (std::size_t i = 0; i < count; ++i) stmt.bind(static_cast<int>(i) + 1, slots.id(order[start + i]));
    // Rows come grouped by bookmark, so each group needs one slot look-up.
    std::int64_t current = -1;
    while (stmt.step()) {
      Row row = stmt.row();
      auto id = row.get<std::string_view>(0);
      if (current < 0 || id != slots.id(static_cast<std::uint32_t>(current))) current = slots.find(id);
      if (current >= 0) by_slot[static_cast<std::size_t>(current)].push_back(tag_from_columns(row, 1));
    }
  }
  return by_slot;
}

// The tags of every slot from one pass over all links. Each linked tag is
// read once; a link to a tag that does not exist is passed over, as a join
// would.
std::vector<std::vector<Tag>> tags_from_all_links(Connection& conn, const IdSlots& slots) {
  struct Link {
    std::uint32_t slot;
    std::uint32_t tag;  // index into tag_ids
  };
  std::vector<Link> links;
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> tag_index;
  std::vector<std::string_view> tag_ids;  // the keys of tag_index, by index
  {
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
      auto tag_text = text_column(row, 1);
      if (!tag_text) continue;  // never equal to a tag's id
      std::string_view tag_id = *tag_text;
      auto found = tag_index.find(tag_id);
      if (found == tag_index.end()) {
        found = tag_index.emplace(std::string(tag_id), static_cast<std::uint32_t>(tag_ids.size())).first;
        tag_ids.push_back(found->first);
      }
      links.push_back({static_cast<std::uint32_t>(last_slot), found->second});
    }
  }

  // The linked tags, and their place in name order (ties by rowid).
  struct Found {
    Tag tag;
    std::int64_t rowid = 0;
  };
  std::vector<std::optional<Found>> found(tag_ids.size());
  for (std::size_t start = 0; start < tag_ids.size(); start += kIdsPerStatement) {
    std::size_t count = std::min(kIdsPerStatement, tag_ids.size() - start);
    std::string sql = fmt::format("SELECT rowid, id, name, color, created_at FROM tags WHERE id IN ({})",
                                  fmt::join(numbered_placeholders(count), ", "));
    Statement stmt = conn.prepare_cached(sql);
    for (std::size_t i = 0; i < count; ++i) stmt.bind(static_cast<int>(i) + 1, tag_ids[start + i]);
    while (stmt.step()) {
      Row row = stmt.row();
      Found tag{tag_from_columns(row, 1), row.get<std::int64_t>(0)};
      found[tag_index.find(tag.tag.id)->second] = std::move(tag);
    }
  }
  std::vector<std::uint32_t> rank(tag_ids.size(), 0);
  {
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < found.size(); ++i)
      if (found[i]) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      if (found[a]->tag.name != found[b]->tag.name) return found[a]->tag.name < found[b]->tag.name;
      return found[a]->rowid < found[b]->rowid;
    });
    for (std::uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
  }

  // Group the links by slot (counting sort), then order each group by rank.
  std::vector<std::uint32_t> first(slots.size() + 1, 0);
  for (const Link& link : links) ++first[link.slot + 1];
  for (std::size_t slot = 0; slot < slots.size(); ++slot) first[slot + 1] += first[slot];
  std::vector<std::uint32_t> grouped(links.size());
  {
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (const Link& link : links) grouped[next[link.slot]++] = link.tag;
  }
  std::vector<std::vector<Tag>> by_slot(slots.size());
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    auto begin = grouped.begin() + first[slot];
    auto end = grouped.begin() + first[slot + 1];
    std::sort(begin, end, [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; });
    std::vector<Tag>& tags = by_slot[slot];
    tags.reserve(static_cast<std::size_t>(end - begin));
    for (auto it = begin; it != end; ++it)
      if (found[*it]) tags.push_back(found[*it]->tag);
  }
  return by_slot;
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

Result<std::vector<std::vector<Tag>>> get_tags_in_order(Connection& conn,
                                                        std::span<const std::string_view> bookmark_ids, TagLookUp how) {
  return guard([&]() -> Result<std::vector<std::vector<Tag>>> {
    IdSlots slots(bookmark_ids);
    if (slots.size() == 0) return std::vector<std::vector<Tag>>{};
    if (how == TagLookUp::automatic) how = cheaper_look_up(conn, slots.size());
    std::vector<std::vector<Tag>> by_slot =
        how == TagLookUp::all_links ? tags_from_all_links(conn, slots) : tags_by_ids(conn, slots);

    // A repeated id gets a copy; the first place of each id takes the list itself.
    std::vector<std::vector<Tag>> out(bookmark_ids.size());
    std::vector<bool> taken(by_slot.size(), false);
    for (std::size_t i = 0; i < bookmark_ids.size(); ++i) {
      std::uint32_t slot = slots.slot_of_position(i);
      if (taken[slot]) out[i] = by_slot[slot];
      taken[slot] = true;
    }
    std::fill(taken.begin(), taken.end(), false);
    for (std::size_t i = 0; i < bookmark_ids.size(); ++i) {
      std::uint32_t slot = slots.slot_of_position(i);
      if (!taken[slot]) out[i] = std::move(by_slot[slot]);
      taken[slot] = true;
    }
    return out;
  });
}

Result<TagsByBookmark> get_tags_for_bookmarks(Connection& conn, std::span<const std::string> bookmark_ids) {
  std::vector<std::string_view> ids(bookmark_ids.begin(), bookmark_ids.end());
  auto lists = get_tags_in_order(conn, ids);
  if (!lists) return lists.error();
  TagsByBookmark result;
  result.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) result.try_emplace(bookmark_ids[i], std::move((*lists)[i]));
  return result;
}

}  // namespace tessaravine::db
