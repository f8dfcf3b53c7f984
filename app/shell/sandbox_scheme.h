// The drawing sandbox's own origin ("zanvel-sandbox://localhost/sandbox.html"): the document
// that owns the ink engine's drawing workers, its script and the worker script, each with the
// policy that keeps model-written programs away from pages and the network. It serves nothing
// else, and no page-side API is ever installed in it.
#pragma once

#include <expected>
#include <string_view>

#include "app/shell/page_scheme.h"

namespace zanvel::shell {

inline constexpr std::string_view kSandboxScheme = "zanvel-sandbox";
inline constexpr std::string_view kSandboxHost = "localhost";

inline constexpr std::string_view kSandboxDocumentPolicy = "default-src 'none'; script-src 'self'; worker-src 'self'";
inline constexpr std::string_view kSandboxWorkerPolicy = "default-src 'none'; script-src 'unsafe-eval'";

// Serves "/sandbox.html", "/sandbox.js" and "/sandbox-worker.js" from the embedded "ink/" files.
std::expected<SchemeResponse, ShellError> serve_sandbox(const AssetTable& assets, std::string_view path);

}  // namespace zanvel::shell
