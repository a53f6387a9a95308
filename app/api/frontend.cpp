/*
 * Picks the reply for a request outside the API: the embedded file its path names, else the entry
 * page. The entry page is rebuilt on each call with a script that hands the token to the web
 * interface. When the table has no entry page, a fixed 404 page without the token is sent.
 */
#include "app/api/frontend.h"

#include <algorithm>
#include <string>

#include "app/api/query.h"
#include "shared/util/text.h"

namespace tessaravine::app::api {

HttpResponse serve_index_page(std::span<const EmbeddedFile> files, std::string_view token) {
  auto index = get_embedded_asset(files, "index.html");
  if (!index) {
    HttpResponse response;
    response.status = 404;
    response.headers.emplace_back("content-type", std::string(kHtmlType));
    response.body =
        "<html><body><h1>Frontend not built</h1>"
        "<p>Build the web interface first: run <code>npm run build</code> in the web folder.</p>"
        "</body></html>";
    return response;
  }
  std::string page = utf8_lossy(index->bytes);
  const std::string script = "<script>window.__TESSARAVINE_API_TOKEN__ = \"" + std::string(token) + "\";</script>";
  static constexpr std::string_view kHeadEnd = "</head>";
  std::string body;
  body.reserve(page.size() + script.size());
  std::size_t from = 0;
  // The search runs over `page`, not `body`, so inserted text is never scanned. For
  // "<head></head>x" the match is at 6: six characters are copied, then script and tag, `from`
  // becomes 13, and the tail "x" follows.
  for (std::size_t at = page.find(kHeadEnd); at != std::string::npos; at = page.find(kHeadEnd, from)) {
    body.append(page, from, at - from);
    body += script;
    body += kHeadEnd;
    from = at + kHeadEnd.size();
  }
  body.append(page, from, std::string::npos);
  HttpResponse response;
  response.headers.emplace_back("content-type", std::string(kHtmlType));
  response.body = std::move(body);
  return response;
}

HttpResponse serve_frontend(std::span<const EmbeddedFile> files, std::string_view token, const HttpRequest& request) {
  std::string_view path = request.path();
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return serve_index_page(files, token);
  auto file = get_embedded_asset(files, path);
  // An unknown path gets the entry page, normally with 200, not a 404. The path is compared as
  // sent, without percent-decoding.
  if (!file) return serve_index_page(files, token);
  HttpResponse response;
  response.headers.emplace_back("content-type", std::string(file->content_type));
  response.body = std::string(file->bytes);
  return response;
}

}  // namespace tessaravine::app::api
