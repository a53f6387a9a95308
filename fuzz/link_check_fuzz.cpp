// Feeds arbitrary text to the checks a link passes before it is opened. The
// shell's rule is compared with the regular expression it stands for, on
// texts short enough for that expression's recursion; longer ones only have
// to finish, and past the length limit be refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string_view>

#include "app/commands/link_checks.h"

using namespace tessaravine::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool shell = matches_shell_open_pattern(text);
  const bool opener = in_opener_scope(text);
  if (text.size() > kMaxLinkBytes && (shell || opener)) std::abort();
  if (shell && !opener) std::abort();  // the shell's rule is the narrower one
  if (text.size() <= 512) {
    static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    if (shell != std::regex_search(text.begin(), text.end(), pattern)) std::abort();
  }
  return 0;
}
