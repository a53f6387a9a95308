#pragma once

// The part of a chat-completion request both programs send alike: the
// system message and the user's. Each program writes the other members in
// its own order. Stateless.

#include <string_view>

#include "shared/json/writer.h"

namespace tessaravine {

// "messages":[{"role":"system","content":...},{"role":"user","content":...}]
void write_chat_messages(json::Writer& w, std::string_view system_text, std::string_view user_text);

}  // namespace tessaravine
