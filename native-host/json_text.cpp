/*
 * Builds quoted JSON string literals through the shared formatter.
 */
#include "native-host/json_text.h"

#include "shared/json/format.h"

namespace tessaravine::host {

void append_json_string(std::string& out, std::string_view text) { json::append_quoted(out, text); }

std::string json_string(std::string_view text) {
  std::string out;
  // Room for the two quotation marks; escapes can make the text longer.
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

}  // namespace tessaravine::host
