#pragma once

// The records of the AI organisation: the suggested folder structure, the
// bookmark moves and assignments, the results of each phase and of applying
// them, and the connection test. Their JSON forms are in
// shared/json/ai_organize_forms.h. Plain values with no shared state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaravine {

// One folder of a one-pass suggestion, with its sub-folders.
struct FolderNode {
  std::string name;
  std::vector<FolderNode> children;
  std::vector<std::string> bookmark_ids;

  bool operator==(const FolderNode&) const = default;
};

// One folder of a two-phase structure (no bookmark ids).
struct FolderStructure {
  std::string name;
  std::vector<FolderStructure> children;

  bool operator==(const FolderStructure&) const = default;
};

// Where one bookmark goes in a one-pass suggestion: the folder names from a
// top-level folder down.
struct BookmarkMove {
  std::string bookmark_id;
  std::vector<std::string> target_path;

  bool operator==(const BookmarkMove&) const = default;
};

// Where one bookmark goes in a two-phase result: the folder names joined by "/".
struct BookmarkAssignment {
  std::string bookmark_id;
  std::string folder_path;

  bool operator==(const BookmarkAssignment&) const = default;
};

// The short description of one bookmark that phase 2 works on.
struct BookmarkBrief {
  std::string id;
  std::string title;
  std::string domain;

  bool operator==(const BookmarkBrief&) const = default;
};

struct OrganizeResult {
  std::vector<FolderNode> suggested_structure;
  std::vector<BookmarkMove> bookmark_moves;

  bool operator==(const OrganizeResult&) const = default;
};

struct Phase1Result {
  std::vector<FolderStructure> structure;

  bool operator==(const Phase1Result&) const = default;
};

struct Phase2Input {
  std::vector<std::string> folders;
  std::vector<BookmarkBrief> bookmarks;
  std::int32_t batch_index = 0;
  std::int32_t total_batches = 0;

  bool operator==(const Phase2Input&) const = default;
};

struct Phase2Result {
  std::vector<BookmarkAssignment> assignments;

  bool operator==(const Phase2Result&) const = default;
};

struct TwoPhaseOrganizeResult {
  std::vector<FolderStructure> structure;
  std::vector<BookmarkAssignment> assignments;

  bool operator==(const TwoPhaseOrganizeResult&) const = default;
};

struct OrganizeApplyResult {
  std::int32_t folders_created = 0;
  std::int32_t bookmarks_moved = 0;

  bool operator==(const OrganizeApplyResult&) const = default;
};

struct ConnectionTestResult {
  bool success = false;
  std::string message;
  std::optional<std::string> model_info;  // set only on success

  bool operator==(const ConnectionTestResult&) const = default;
};

}  // namespace tessaravine
