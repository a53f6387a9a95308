/*
 * Describes request types to the JSON layer as constant tables that tie a key to a struct member.
 * The tables are specialisations of templates from record.h, and from_text, from_value, arg and
 * to_text find them through the type they are called with, so no registration step is needed. A
 * specialisation must be declared before the first code that uses the codec of its type, which
 * means code that reads or writes these requests has to include this header first. Bodies scoped
 * to a space reuse the table of the request they wrap.
 */
#pragma once

// JSON forms of the request records: the command arguments that create or
// change spaces, tags and bookmarks, search and import, and the bodies of
// the local HTTP API.
//
// HTTP bodies are read with json::from_text<T>(body, {.allow_trailing = true}),
// whose ReadError gives the kind (syntax: 400, data: 422), the key path and
// the position. Command arguments are read with json::arg<T>(args, command,
// key) or json::from_value_message<T>(value). Stateless; safe from any thread.

#include <string>

#include <nlohmann/json.hpp>

#include "shared/json/record.h"
#include "shared/json/settings_forms.h"
#include "shared/models/api_requests.h"
#include "shared/models/requests.h"
#include "shared/util/result.h"

namespace tessaravine::json {

// The strings are the JSON side of the enumeration, so renaming one changes what callers must
// send, while renaming an enumerator does not. A new source needs a row here to have a JSON name.
template <>
struct Enum<ImportSource> {
  static constexpr std::pair<std::string_view, ImportSource> values[] = {
      {"chrome", ImportSource::Chrome},
      {"raindrop", ImportSource::Raindrop},
      {"auto", ImportSource::Auto},
  };
};

template <>
struct Record<UpdateTagRequest> {
  // This is the name of the record in error texts and is separate from the "name" key in the table
  // below: array_expectation with this name and 2 fields gives "struct UpdateTagRequest with 2
  // elements".
  static constexpr std::string_view name = "UpdateTagRequest";
  static constexpr Field<UpdateTagRequest> fields[] = {
      field<&UpdateTagRequest::name>("name"),
      field<&UpdateTagRequest::color>("color"),
  };
};

template <>
struct Record<CreateSpaceRequest> {
  static constexpr std::string_view name = "CreateSpaceRequest";
  // With the members as declared in the example of record.h, {"name": "Work"} is a full request:
  // icon and color are std::optional and become none.
  static constexpr Field<CreateSpaceRequest> fields[] = {
      field<&CreateSpaceRequest::name>("name"),
      field<&CreateSpaceRequest::icon>("icon"),
      field<&CreateSpaceRequest::color>("color"),
  };
};

template <>
struct Record<UpdateSpaceRequest> {
  static constexpr std::string_view name = "UpdateSpaceRequest";
  // The first three rows stand as in CreateSpaceRequest, so in the array form sortOrder is the
  // fourth element. The JSON keys are camel case and given by hand; they are not derived from the
  // member names.
  static constexpr Field<UpdateSpaceRequest> fields[] = {
      field<&UpdateSpaceRequest::name>("name"),
      field<&UpdateSpaceRequest::icon>("icon"),
      field<&UpdateSpaceRequest::color>("color"),
      field<&UpdateSpaceRequest::sort_order>("sortOrder"),
  };
};

template <>
struct Record<CreateBookmarkRequest> {
  static constexpr std::string_view name = "CreateBookmarkRequest";
  // No row is kDefaulted, so a key can be left out just where its member is a std::optional. Rows
  // also set array positions: inserting one before chromeId would move it from eighth to ninth
  // place.
  static constexpr Field<CreateBookmarkRequest> fields[] = {
      field<&CreateBookmarkRequest::parent_id>("parentId"),
      field<&CreateBookmarkRequest::title>("title"),
      field<&CreateBookmarkRequest::url>("url"),
      field<&CreateBookmarkRequest::description>("description"),
      field<&CreateBookmarkRequest::tags>("tags"),
      field<&CreateBookmarkRequest::favicon>("favicon"),
      field<&CreateBookmarkRequest::screenshot>("screenshot"),
      field<&CreateBookmarkRequest::chrome_id>("chromeId"),
      field<&CreateBookmarkRequest::add_date>("addDate"),
      field<&CreateBookmarkRequest::is_folder>("isFolder"),
      field<&CreateBookmarkRequest::sort_order>("sortOrder"),
  };
};

template <>
struct Record<UpdateBookmarkRequest> {
  static constexpr std::string_view name = "UpdateBookmarkRequest";
  // Compared with CreateBookmarkRequest, this has no rows for parentId, chromeId, addDate and
  // isFolder, so an update has no field to carry them. A new parent is given through
  // MoveBookmarkRequest.
  static constexpr Field<UpdateBookmarkRequest> fields[] = {
      field<&UpdateBookmarkRequest::title>("title"),
      field<&UpdateBookmarkRequest::url>("url"),
      field<&UpdateBookmarkRequest::description>("description"),
      field<&UpdateBookmarkRequest::tags>("tags"),
      field<&UpdateBookmarkRequest::favicon>("favicon"),
      field<&UpdateBookmarkRequest::screenshot>("screenshot"),
      field<&UpdateBookmarkRequest::sort_order>("sortOrder"),
  };
};

template <>
struct Record<MoveBookmarkRequest> {
  static constexpr std::string_view name = "MoveBookmarkRequest";
  // The keys carry the prefix "new", unlike parentId and sortOrder in the create request, so the
  // two bodies are not interchangeable.
  static constexpr Field<MoveBookmarkRequest> fields[] = {
      field<&MoveBookmarkRequest::new_parent_id>("newParentId"),
      field<&MoveBookmarkRequest::new_sort_order>("newSortOrder"),
  };
};

template <>
struct Record<SearchParams> {
  static constexpr std::string_view name = "SearchParams";
  // Rows that share a line count from left to right: query, includeFolders, parentId, limit,
  // offset. That is also the order of the array form.
  static constexpr Field<SearchParams> fields[] = {
      field<&SearchParams::query>("query"),        field<&SearchParams::include_folders>("includeFolders"),
      field<&SearchParams::parent_id>("parentId"), field<&SearchParams::limit>("limit"),
      field<&SearchParams::offset>("offset"),
  };
};

template <>
struct Record<ImportOptions> {
  static constexpr std::string_view name = "ImportOptions";
  // The fallback for source is whatever a default-constructed ImportOptions holds, so changing the
  // initial value of that member changes the meaning of requests that omit the key. targetFolderId
  // has no such fallback and follows its member type.
  static constexpr Field<ImportOptions> fields[] = {
      field<&ImportOptions::target_folder_id>("targetFolderId"),
      field<&ImportOptions::source>("source", kDefaulted),  // absent: auto
  };
};

// --- bodies of the HTTP API ---------------------------------------------

template <>
struct Record<ReorderSpacesRequest> {
  static constexpr std::string_view name = "ReorderSpacesRequest";
  // With a single row the array form has one element, which is the whole spaceIds value, and
  // array_expectation uses the singular "1 element".
  static constexpr Field<ReorderSpacesRequest> fields[] = {
      field<&ReorderSpacesRequest::space_ids>("spaceIds"),
  };
};

template <>
struct Record<DeleteTagRequest> {
  static constexpr std::string_view name = "DeleteTagRequest";
  // The key "name" fills the tag name of the request; the static name above it is not read from
  // JSON.
  static constexpr Field<DeleteTagRequest> fields[] = {
      field<&DeleteTagRequest::name>("name"),
      field<&DeleteTagRequest::space_id>("spaceId"),
  };
};

template <>
struct Record<RenameTagRequest> {
  static constexpr std::string_view name = "RenameTagRequest";
  // The array form goes by position alone, so swapping the first two rows would exchange the old
  // and the new name for callers that send arrays.
  static constexpr Field<RenameTagRequest> fields[] = {
      field<&RenameTagRequest::old_name>("oldName"),
      field<&RenameTagRequest::new_name>("newName"),
      field<&RenameTagRequest::space_id>("spaceId"),
  };
};

template <>
struct Record<CleanupOrphanTagsRequest> {
  static constexpr std::string_view name = "CleanupOrphanTagsRequest";
  static constexpr Field<CleanupOrphanTagsRequest> fields[] = {
      field<&CleanupOrphanTagsRequest::space_id>("spaceId"),
  };
};

template <>
struct Record<BatchDeleteRequest> {
  static constexpr std::string_view name = "BatchDeleteRequest";
  // The key is plain "ids" here, while GetBookmarkPathsRequest calls its own "bookmarkIds".
  static constexpr Field<BatchDeleteRequest> fields[] = {
      field<&BatchDeleteRequest::ids>("ids"),
  };
};

template <>
struct Record<GetBookmarkPathsRequest> {
  static constexpr std::string_view name = "GetBookmarkPathsRequest";
  static constexpr Field<GetBookmarkPathsRequest> fields[] = {
      field<&GetBookmarkPathsRequest::bookmark_ids>("bookmarkIds"),
  };
};

template <>
struct Record<SuggestTagsRequest> {
  static constexpr std::string_view name = "SuggestTagsRequest";
  // spaceId is an ordinary row of this record, so it does not need the SpaceScopedRequest wrapper.
  static constexpr Field<SuggestTagsRequest> fields[] = {
      field<&SuggestTagsRequest::title>("title"),
      field<&SuggestTagsRequest::url>("url"),
      field<&SuggestTagsRequest::description>("description"),
      field<&SuggestTagsRequest::space_id>("spaceId"),
      field<&SuggestTagsRequest::locale>("locale"),
  };
};

template <>
struct Record<GenerateTitleRequest> {
  static constexpr std::string_view name = "GenerateTitleRequest";
  // Missing keys are checked in row order, so url is looked at before currentTitle.
  static constexpr Field<GenerateTitleRequest> fields[] = {
      field<&GenerateTitleRequest::url>("url"),
      field<&GenerateTitleRequest::current_title>("currentTitle"),
  };
};

// One partial specialisation serves each pairing of a request with a name. The JSON object is
// flat: with UpdateTagRequest inside, "name", "color" and "spaceId" stand side by side, though in
// C++ the first two belong to the nested request. from_text sends flattened types to
// read_flattened rather than to Codec<T>::read.
template <class Request, TypeName Name>
struct Flattened<SpaceScopedRequest<Request, Name>> {
  using Body = SpaceScopedRequest<Request, Name>;
  static constexpr std::string_view name = Body::name;
  // A pointer to member, so the reader can fill the nested request in place within the body.
  static constexpr auto inner = &Body::request;
  // The wrapped request should not have a "spaceId" row of its own, since both would claim the
  // same key in one object.
  static constexpr std::string_view extra_key = "spaceId";
  static constexpr auto extra = &Body::space_id;
};

}  // namespace tessaravine::json
