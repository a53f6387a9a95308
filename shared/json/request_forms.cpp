/*
 * Gives the request types plain functions for reading from a value tree, so a caller needs no
 * template call. Each one hands over to from_value_message, which reads through the tables in
 * request_forms.h and, on failure, keeps just the text of the ReadError. A caller that needs the
 * error kind or the key path must use from_value instead.
 */
#include "shared/json/request_forms.h"

namespace tessaravine::json {

Result<UpdateTagRequest, std::string> update_tag_request_from_value(const nlohmann::json& value) {
  return from_value_message<UpdateTagRequest>(value);
}
Result<CreateSpaceRequest, std::string> create_space_request_from_value(const nlohmann::json& value) {
  return from_value_message<CreateSpaceRequest>(value);
}
Result<UpdateSpaceRequest, std::string> update_space_request_from_value(const nlohmann::json& value) {
  return from_value_message<UpdateSpaceRequest>(value);
}
Result<CreateBookmarkRequest, std::string> create_bookmark_request_from_value(const nlohmann::json& value) {
  return from_value_message<CreateBookmarkRequest>(value);
}
Result<UpdateBookmarkRequest, std::string> update_bookmark_request_from_value(const nlohmann::json& value) {
  return from_value_message<UpdateBookmarkRequest>(value);
}
Result<MoveBookmarkRequest, std::string> move_bookmark_request_from_value(const nlohmann::json& value) {
  return from_value_message<MoveBookmarkRequest>(value);
}
Result<SearchParams, std::string> search_params_from_value(const nlohmann::json& value) {
  return from_value_message<SearchParams>(value);
}
Result<ImportOptions, std::string> import_options_from_value(const nlohmann::json& value) {
  return from_value_message<ImportOptions>(value);
}
// ImportSource is an enumeration, not a record, so this goes by its Enum table: "raindrop" gives
// ImportSource::Raindrop.
Result<ImportSource, std::string> import_source_from_value(const nlohmann::json& value) {
  return from_value_message<ImportSource>(value);
}

}  // namespace tessaravine::json
