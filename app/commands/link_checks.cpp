#include "app/commands/link_checks.h"

#include <array>

namespace tessaravine::app {

namespace {

// "\w" of the regular expression in the classic locale.
bool word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// What follows the first of `schemes` that starts `link`; nothing when none does.
template <std::size_t N>
bool after_scheme(std::string_view link, const std::array<std::string_view, N>& schemes, std::string_view& rest) {
  for (std::string_view scheme : schemes) {
    if (link.starts_with(scheme)) {
      rest = link.substr(scheme.size());
      return true;
    }
  }
  return false;
}

constexpr std::array<std::string_view, 4> kSchemes = {"mailto:", "tel:", "http://", "https://"};

}  // namespace

bool in_opener_scope(std::string_view url) {
  std::string_view rest;
  return url.size() <= kMaxLinkBytes && after_scheme(url, kSchemes, rest);
}

bool matches_shell_open_pattern(std::string_view target) {
  std::string_view rest;
  if (target.size() > kMaxLinkBytes || !after_scheme(target, kSchemes, rest)) return false;
  // "\w+" may give back all but its first character, so ".+" needs just the
  // second one to be anything but "\n" or "\r".
  return rest.size() >= 2 && word_character(rest[0]) && rest[1] != '\n' && rest[1] != '\r';
}

}  // namespace tessaravine::app
