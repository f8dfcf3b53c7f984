// The custom URI schemes that serve pages to the web views. Each scheme has a handler that maps
// a request path to a response; `AssetTable` is the handler of the pages' own origin, serving
// embedded files by exact path with their MIME type and, for HTML documents, the content
// security policy header. Handlers are called on the main thread; an AssetTable is immutable
// after construction and safe to share.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/shell/error.h"

namespace zanvel::shell {

// The scheme of the pages' own origin ("zanvel-app://localhost/index.html"). Not the "zanvel:"
// deep-link scheme.
inline constexpr std::string_view kPageScheme = "zanvel-app";
inline constexpr std::string_view kPageHost = "localhost";

struct SchemeResponse {
  std::string mime_type;
  std::string body;
  // Extra response headers, such as "Content-Security-Policy".
  std::map<std::string, std::string> headers;
};

// Given the path of the request ("/index.html", without the query), the response or an error
// (which the web view shows as a failed load).
using SchemeHandler = std::function<std::expected<SchemeResponse, ShellError>(std::string_view path)>;

struct Asset {
  std::string mime_type;
  std::string bytes;
};

class AssetTable {
 public:
  // `files` maps paths without the leading "/" ("index.html", "assets/app.js") to their bytes.
  AssetTable(std::map<std::string, Asset, std::less<>> files, std::string content_security_policy)
      : files_(std::move(files)), policy_(std::move(content_security_policy)) {}

  // "/" serves "index.html"; an unknown path fails with "not found: <path>".
  std::expected<SchemeResponse, ShellError> serve(std::string_view path) const;

  SchemeHandler handler() const;

  // The embedded file at `key` (no leading "/"), or null.
  const Asset* file(std::string_view key) const;

 private:
  std::map<std::string, Asset, std::less<>> files_;
  std::string policy_;
};

// "zanvel-app://localhost/" followed by `page` ("index.html?view=chat").
std::string page_url(std::string_view page);

}  // namespace zanvel::shell
