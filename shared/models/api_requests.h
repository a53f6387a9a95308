#pragma once

// Bodies of the local HTTP API's routes that no desktop command shares, and
// the four bodies that carry a command request record beside "spaceId".
// Plain values with no shared state.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/models/requests.h"

namespace tessaravine {

struct ReorderSpacesRequest {
  std::vector<std::string> space_ids;
  bool operator==(const ReorderSpacesRequest&) const = default;
};

struct DeleteTagRequest {
  std::string name;
  std::optional<std::string> space_id;
  bool operator==(const DeleteTagRequest&) const = default;
};

struct RenameTagRequest {
  std::string old_name;
  std::string new_name;
  std::optional<std::string> space_id;
  bool operator==(const RenameTagRequest&) const = default;
};

struct CleanupOrphanTagsRequest {
  std::optional<std::string> space_id;
  bool operator==(const CleanupOrphanTagsRequest&) const = default;
};

struct BatchDeleteRequest {
  std::vector<std::string> ids;
  bool operator==(const BatchDeleteRequest&) const = default;
};

struct GetBookmarkPathsRequest {
  std::vector<std::string> bookmark_ids;
  bool operator==(const GetBookmarkPathsRequest&) const = default;
};

struct SuggestTagsRequest {
  std::string title;
  std::string url;
  std::optional<std::string> description;
  std::optional<std::string> space_id;
  std::optional<std::string> locale;
  bool operator==(const SuggestTagsRequest&) const = default;
};

struct GenerateTitleRequest {
  std::string url;
  std::optional<std::string> current_title;
  bool operator==(const GenerateTitleRequest&) const = default;
};

// The name a type goes by in error texts, given as a template argument.
template <std::size_t N>
struct TypeName {
  char text[N];
  constexpr TypeName(const char (&name)[N]) { std::copy_n(name, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// A command request record whose keys stand at the top level of the body,
// beside "spaceId" (absent or null: none; "" is a given, empty id).
template <class Request, TypeName Name>
struct SpaceScopedRequest {
  static constexpr std::string_view name = Name.view();
  Request request;
  std::optional<std::string> space_id;
  bool operator==(const SpaceScopedRequest&) const = default;
};

using CreateBookmarkApiRequest = SpaceScopedRequest<CreateBookmarkRequest, "CreateBookmarkApiRequest">;
using UpdateBookmarkApiRequest = SpaceScopedRequest<UpdateBookmarkRequest, "UpdateBookmarkApiRequest">;
using MoveBookmarkApiRequest = SpaceScopedRequest<MoveBookmarkRequest, "MoveBookmarkApiRequest">;
using UpdateTagApiRequest = SpaceScopedRequest<UpdateTagRequest, "UpdateTagApiRequest">;

}  // namespace tessaravine
