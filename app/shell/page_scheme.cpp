#include "app/shell/page_scheme.h"

#include <fmt/format.h>

namespace zanvel::shell {

std::expected<SchemeResponse, ShellError> AssetTable::serve(std::string_view path) const {
  std::string_view key = path;
  while (!key.empty() && key.front() == '/') {
    key.remove_prefix(1);
  }
  if (key.empty()) {
    key = "index.html";
  }
  auto found = files_.find(key);
  if (found == files_.end()) {
    return std::unexpected(ShellError{fmt::format("not found: {}", path)});
  }
  SchemeResponse response{found->second.mime_type, found->second.bytes, {}};
  if (response.mime_type.starts_with("text/html")) {
    response.headers["Content-Security-Policy"] = policy_;
  }
  return response;
}

const Asset* AssetTable::file(std::string_view key) const {
  auto found = files_.find(key);
  return found == files_.end() ? nullptr : &found->second;
}

SchemeHandler AssetTable::handler() const {
  return [this](std::string_view path) { return serve(path); };
}

std::string page_url(std::string_view page) {
  return fmt::format("{}://{}/{}", kPageScheme, kPageHost, page);
}

}  // namespace zanvel::shell
