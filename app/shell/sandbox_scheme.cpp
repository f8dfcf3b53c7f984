#include "app/shell/sandbox_scheme.h"

#include <array>
#include <string>

#include <fmt/format.h>

namespace zanvel::shell {

namespace {

struct SandboxFile {
  std::string_view path;
  std::string_view asset;
  std::string_view policy;
};

constexpr std::array<SandboxFile, 3> kSandboxFiles = {{
    {"/sandbox.html", "ink/sandbox.html", kSandboxDocumentPolicy},
    {"/sandbox.js", "ink/sandbox.js", kSandboxDocumentPolicy},
    {"/sandbox-worker.js", "ink/sandbox-worker.js", kSandboxWorkerPolicy},
}};

}  // namespace

std::expected<SchemeResponse, ShellError> serve_sandbox(const AssetTable& assets, std::string_view path) {
  for (const SandboxFile& entry : kSandboxFiles) {
    if (entry.path != path) {
      continue;
    }
    const Asset* asset = assets.file(entry.asset);
    if (asset == nullptr) {
      break;
    }
    SchemeResponse response{asset->mime_type, asset->bytes, {}};
    response.headers["Content-Security-Policy"] = std::string(entry.policy);
    return response;
  }
  return std::unexpected(ShellError{fmt::format("not found: {}", path)});
}

}  // namespace zanvel::shell
