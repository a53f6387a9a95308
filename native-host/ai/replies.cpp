/*
 * Tells the JSON reader which keys fill an AiFolderResponse and reads a folder answer through that
 * table.
 */
#include "native-host/ai/replies.h"

#include "shared/json/record.h"

namespace tessaravine::json {

// Must stand before the call in read_folder_response, which needs this specialization. A new
// member of the struct is read only once it has an entry here.
template <>
struct Record<host::ai::AiFolderResponse> {
  static constexpr std::string_view name = "AiFolderResponse";
  static constexpr Field<host::ai::AiFolderResponse> fields[] = {
      field<&host::ai::AiFolderResponse::type>("type"),
      field<&host::ai::AiFolderResponse::path>("path"),
      field<&host::ai::AiFolderResponse::new_folder_name>("newFolderName"),
      field<&host::ai::AiFolderResponse::reason>("reason"),
  };
};

}  // namespace tessaravine::json

namespace tessaravine::host::ai {

Result<AiFolderResponse, std::string> read_folder_response(std::string_view text) {
  return json::from_text_message<AiFolderResponse>(text);
}

}  // namespace tessaravine::host::ai
