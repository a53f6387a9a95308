/*
 * Reads the user's languages from the process environment and tests whether the first is Chinese.
 * The colon-separated list wins if it yields an entry; otherwise a single locale variable is used.
 */
#include <cstdlib>
#include <string_view>

#include "app/platform/env.h"

namespace tessaravine::app::platform {

std::vector<std::string> languages_from_environment() {
  std::vector<std::string> languages;
  const char* list = std::getenv("LANGUAGE");
  if (list != nullptr && *list != '\0') {
    std::string_view rest(list);
    // Empty entries are dropped: "zh_CN::en" gives "zh_CN" and "en". A value of colons alone gives
    // none and falls through to the locale variables.
    while (!rest.empty()) {
      auto colon = rest.find(':');
      auto entry = rest.substr(0, colon);
      if (!entry.empty()) languages.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (!languages.empty()) return languages;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      languages.emplace_back(value);
      break;
    }
  }
  return languages;
}

// Case counts, and an empty list gives false.
bool prefers_chinese(const std::vector<std::string>& languages) {
  return !languages.empty() && languages.front().starts_with("zh");
}

}  // namespace tessaravine::app::platform
