#pragma once

#include <string>
#include <string_view>

namespace tessaravine::host {

// A JSON string literal as the host writes it: the quotation mark and the
// backslash escaped, \b \t \n \f \r by letter, other bytes below 0x20 as
// \u00xx (lower-case hex), everything else (slash, DEL, UTF-8) as it is;
// invalid UTF-8 becomes U+FFFD so the text always reads back.
std::string json_string(std::string_view text);
void append_json_string(std::string& out, std::string_view text);

}  // namespace tessaravine::host
