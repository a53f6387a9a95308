#pragma once

// The web interface built into the program: the table of embedded files and
// the fallback handler that serves them, with the API token placed into the
// entry page. The table is built into the program and never changes, so any
// thread may read it.

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/api/http_message.h"

namespace tessaravine::app::api {

struct EmbeddedFile {
  std::string_view path;  // '/'-separated, no leading '/'
  std::string_view bytes;
  std::string_view content_type;  // from the file's extension
};

// The files of the built web interface, sorted by path in byte order. When
// the interface was not built, a small built-in page stands in for it.
std::span<const EmbeddedFile> embedded_files();

// The entry of `files` whose path equals `path` once backslashes are read
// as slashes; exact, case-sensitive. Inline, as the window module uses it too.
inline std::optional<EmbeddedFile> get_embedded_asset(std::span<const EmbeddedFile> files, std::string_view path) {
  std::string wanted(path);
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  auto it = std::lower_bound(files.begin(), files.end(), wanted,
                             [](const EmbeddedFile& file, const std::string& key) { return file.path < key; });
  if (it == files.end() || it->path != wanted) return std::nullopt;
  return *it;
}

// "index.html" with a script defining the token global placed before every
// "</head>"; 404 with a "Frontend not built" page when there is none.
HttpResponse serve_index_page(std::span<const EmbeddedFile> files, std::string_view token);

// Every request that matches no API route: a file of the table, or the
// entry page for anything else.
HttpResponse serve_frontend(std::span<const EmbeddedFile> files, std::string_view token, const HttpRequest& request);

}  // namespace tessaravine::app::api
