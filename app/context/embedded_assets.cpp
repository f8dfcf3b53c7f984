#include "app/context/embedded_assets.h"

#include <vector>

#include <fmt/format.h>

#include "app/context/policy.h"

namespace zanvel::context {

std::expected<shell::AssetTable, ContextError> asset_table(std::span<const ui::EmbeddedFile> files,
                                                           std::string policy) {
  std::map<std::string, shell::Asset, std::less<>> assets;
  for (const ui::EmbeddedFile& file : files) {
    if (!file.path.starts_with('/')) {
      return std::unexpected(ContextError{fmt::format("{}: served path lacks its leading '/'", file.path)});
    }
    auto plain = ui::decompress(file);
    if (!plain) {
      return std::unexpected(ContextError{fmt::format("{}: {}", file.path, plain.error().message)});
    }
    assets.emplace(std::string(file.path.substr(1)), shell::Asset{std::string(file.mime_type), std::move(*plain)});
  }
  return shell::AssetTable(std::move(assets), std::move(policy));
}

std::string served_policy(std::string_view base, std::span<const std::string_view> script_hashes,
                          std::span<const ui::DocumentScriptHashes> inline_hashes) {
  std::vector<std::string_view> sources(script_hashes.begin(), script_hashes.end());
  for (const ui::DocumentScriptHashes& document : inline_hashes) {
    sources.insert(sources.end(), document.hashes.begin(), document.hashes.end());
  }
  return with_script_sources(base, sources);
}

}  // namespace zanvel::context
