#pragma once

// The rules a link must pass before the page may have it opened outside the
// window. Pure functions of the text, with no dependency on the rest of the
// application, so the fuzzers build them on their own. Each runs in one pass
// over the text and refuses anything longer than kMaxLinkBytes.

#include <cstddef>
#include <string_view>

namespace tessaravine::app {

// Far beyond any real address, well below what one program argument may hold.
inline constexpr std::size_t kMaxLinkBytes = 32 * 1024;

// The link opener's scope: "mailto:*", "tel:*", "http://*", "https://*".
bool in_opener_scope(std::string_view url);

// The shell's open rule, ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ read
// the way the regular expression reads it: after the scheme a word character
// ([A-Za-z0-9_]) and then one more character that is not a line break.
bool matches_shell_open_pattern(std::string_view target);

}  // namespace tessaravine::app
