// The application context: the one record the window shell is started with. It carries the
// product identity, the package information, the pages' content security policy, the page
// permission table, the opener's URL patterns, the deep-link scheme, the default window icon and
// the embedded page files ready to serve. Built from compiled-in data only; every build yields
// the same record. A built record is a plain value, safe to copy and to read from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/main_loop.h"
#include "app/shell/page_scheme.h"
#include "app/shell/permissions.h"
#include "app/shell/shell.h"
#include "app/shell/window.h"
#include "core/release/version.h"

namespace zanvel::context {

struct ContextError {
  std::string message;
};

inline constexpr std::string_view kProductName = "Zanvel";
inline constexpr std::string_view kIdentifier = "com.tolmerhaug.zanvel";
inline constexpr std::string_view kDeepLinkScheme = "zanvel";

struct PackageInfo {
  std::string name;
  release::SemanticVersion version;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

struct AppContext {
  std::string product_name;
  std::string identifier;
  // WM_CLASS, application name and desktop entry of the program.
  shell::Identity identity;
  PackageInfo package;
  // Link schemes the program owns on the desktop: "zanvel".
  std::vector<std::string> deep_link_schemes;
  // The base policy of the pages, and the policy as served with HTML documents (the script
  // hashes of the embedded files added to "script-src").
  std::string base_policy;
  std::string served_policy;
  shell::PermissionTable permissions;
  std::vector<std::string> opener_patterns;
  // The embedded page files, decompressed, served by exact path.
  shell::AssetTable assets{{}, {}};
  // 16 x 16 RGBA.
  shell::Image default_window_icon;
};

// The program's identity towards the desktop: WM_CLASS "zanvel", application name "Zanvel",
// desktop entry "zanvel".
shell::Identity program_identity();

// Builds the record on the calling thread.
std::expected<AppContext, ContextError> build_context();

// The stack size of the thread that generate_context builds on: 8 MiB.
inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;

// Builds the record on a thread of its own with an 8 MiB stack and waits for it. Fails with
// "unable to create thread with 8MiB stack" when that thread cannot be started, otherwise with
// the builder's own error.
std::expected<AppContext, ContextError> generate_context();

// The shell configuration of `context`: its assets, permission table and opener patterns, with
// `invoke` as the handler of the pages' commands and `data_dir` as the web views' data folder.
shell::ShellConfig shell_config(AppContext context, shell::InvokeHandler invoke,
                                std::optional<std::filesystem::path> data_dir = std::nullopt);

}  // namespace zanvel::context
