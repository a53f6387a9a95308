/*
 * Writes one key and its array into the caller's writer, so an object must already be open there
 * and the caller closes it.
 */
#include "shared/ai/chat_request.h"

#include <utility>

namespace tessaravine {

void write_chat_messages(json::Writer& w, std::string_view system_text, std::string_view user_text) {
  w.key("messages");
  w.begin_array();
  for (auto [role, text] : {std::pair{"system", system_text}, std::pair{"user", user_text}}) {
    w.begin_object();
    w.key("role");
    w.string(role);
    w.key("content");
    w.string(text);
    w.end_object();
  }
  w.end_array();
}

}  // namespace tessaravine
