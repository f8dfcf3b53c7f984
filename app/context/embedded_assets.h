// The embedded page files as the shell serves them: each file decompressed once, keyed by its
// path without the leading "/", with its MIME type; HTML documents go out with the policy.
// Pure functions over read-only data; safe from any thread.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "app/context/context.h"
#include "app/shell/page_scheme.h"
#include "ui/embed/embedded_files.h"

namespace zanvel::context {

// The asset table of `files`; fails with "<path>: <reason>" when a stored stream is broken or a
// path lacks its leading "/".
std::expected<shell::AssetTable, ContextError> asset_table(std::span<const ui::EmbeddedFile> files,
                                                           std::string policy);

// The policy served with HTML documents: `base` with every embedded script hash and every inline
// script hash of the documents added to "script-src".
std::string served_policy(std::string_view base, std::span<const std::string_view> script_hashes,
                          std::span<const ui::DocumentScriptHashes> inline_hashes);

}  // namespace zanvel::context
