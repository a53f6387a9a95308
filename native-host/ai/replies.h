#pragma once

// Readers for the JSON pieces inside chat answers. Failure texts are the
// JSON reader's descriptions, with their position.
// Stateless; safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/util/result.h"

namespace tessaravine::host::ai {

// The object a folder answer must hold: "type" and "path" required strings,
// "newFolderName" and "reason" optional (string or null); other keys skipped;
// a repeated key refused.
struct AiFolderResponse {
  std::string type;
  std::string path;
  std::optional<std::string> new_folder_name;
  std::optional<std::string> reason;
};
Result<AiFolderResponse, std::string> read_folder_response(std::string_view text);

}  // namespace tessaravine::host::ai
