/*
 * Lists, for each record, which member stands under which JSON key and whether it may be absent.
 * The record codec walks these tables both to read and to write, so a member without an entry is
 * neither read nor written. The order of the entries matters as well: it is the order of the keys
 * in written text, and the position of each value when a record arrives as an array.
 */
#pragma once

// JSON forms of the AI organisation records and the connection-test result.
// Stateless; safe from any thread.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/json/record.h"
#include "shared/models/ai_organize.h"
#include "shared/util/result.h"

namespace tessaravine::json {

template <>
struct Record<FolderNode> {
  static constexpr std::string_view name = "FolderNode";
  // Both kDefaulted lists may be absent, so {"name":"News"} and ["News"] read alike and leave them
  // at their default values. The flag acts on reading only: both keys are still written. A null is
  // not absence; it goes to the member's codec like another value.
  static constexpr Field<FolderNode> fields[] = {
      field<&FolderNode::name>("name"),
      field<&FolderNode::children>("children", kDefaulted),
      field<&FolderNode::bookmark_ids>("bookmarkIds", kDefaulted),
  };
};

template <>
struct Record<FolderStructure> {
  static constexpr std::string_view name = "FolderStructure";
  static constexpr Field<FolderStructure> fields[] = {
      field<&FolderStructure::name>("name"),
      field<&FolderStructure::children>("children", kDefaulted),
  };
};

template <>
struct Record<BookmarkMove> {
  static constexpr std::string_view name = "BookmarkMove";
  // In array form the identifier comes first and the path second, so swapping the entries would
  // change which value lands in which member.
  static constexpr Field<BookmarkMove> fields[] = {
      field<&BookmarkMove::bookmark_id>("bookmarkId"),
      field<&BookmarkMove::target_path>("targetPath"),
  };
};

template <>
struct Record<BookmarkAssignment> {
  static constexpr std::string_view name = "BookmarkAssignment";
  static constexpr Field<BookmarkAssignment> fields[] = {
      field<&BookmarkAssignment::bookmark_id>("bookmarkId"),
      field<&BookmarkAssignment::folder_path>("folderPath"),
  };
};

template <>
struct Record<BookmarkBrief> {
  static constexpr std::string_view name = "BookmarkBrief";
  static constexpr Field<BookmarkBrief> fields[] = {
      field<&BookmarkBrief::id>("id"),
      field<&BookmarkBrief::title>("title"),
      field<&BookmarkBrief::domain>("domain"),
  };
};

template <>
struct Record<OrganizeResult> {
  static constexpr std::string_view name = "OrganizeResult";
  static constexpr Field<OrganizeResult> fields[] = {
      field<&OrganizeResult::suggested_structure>("suggestedStructure"),
      field<&OrganizeResult::bookmark_moves>("bookmarkMoves"),
  };
};

template <>
struct Record<Phase1Result> {
  static constexpr std::string_view name = "Phase1Result";
  // One entry still makes an object with one key, so the structure is written under "structure"
  // and not bare.
  static constexpr Field<Phase1Result> fields[] = {
      field<&Phase1Result::structure>("structure"),
  };
};

template <>
struct Record<Phase2Input> {
  static constexpr std::string_view name = "Phase2Input";
  // No entry carries a flag, so a missing key is refused for each member that is not a
  // std::optional.
  static constexpr Field<Phase2Input> fields[] = {
      field<&Phase2Input::folders>("folders"),
      field<&Phase2Input::bookmarks>("bookmarks"),
      field<&Phase2Input::batch_index>("batchIndex"),
      field<&Phase2Input::total_batches>("totalBatches"),
  };
};

template <>
struct Record<Phase2Result> {
  static constexpr std::string_view name = "Phase2Result";
  static constexpr Field<Phase2Result> fields[] = {
      field<&Phase2Result::assignments>("assignments"),
  };
};

template <>
struct Record<TwoPhaseOrganizeResult> {
  static constexpr std::string_view name = "TwoPhaseOrganizeResult";
  static constexpr Field<TwoPhaseOrganizeResult> fields[] = {
      field<&TwoPhaseOrganizeResult::structure>("structure"),
      field<&TwoPhaseOrganizeResult::assignments>("assignments"),
  };
};

template <>
struct Record<OrganizeApplyResult> {
  static constexpr std::string_view name = "OrganizeApplyResult";
  static constexpr Field<OrganizeApplyResult> fields[] = {
      field<&OrganizeApplyResult::folders_created>("foldersCreated"),
      field<&OrganizeApplyResult::bookmarks_moved>("bookmarksMoved"),
  };
};

template <>
struct Record<ConnectionTestResult> {
  static constexpr std::string_view name = "ConnectionTestResult";
  // kOmitWhenNone acts on writing: a none modelInfo leaves no key instead of a null. In array form
  // a third element is still needed, as only kDefaulted fields may be missing from the end.
  static constexpr Field<ConnectionTestResult> fields[] = {
      field<&ConnectionTestResult::success>("success"),
      field<&ConnectionTestResult::message>("message"),
      field<&ConnectionTestResult::model_info>("modelInfo", kOmitWhenNone),
  };
};

}  // namespace tessaravine::json
