#include "setup/run_modes.h"

#include <glib.h>

#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/util/utf8.h"
#include "setup/launch_app.h"
#include "setup/setup_window.h"
#include "setup/uninstall.h"

namespace zanvel::installer {
namespace {

void write_out(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void write_err(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::optional<std::filesystem::path> desktop_copy() {
  const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
  if (desktop == nullptr) return std::nullopt;
  return std::filesystem::path(desktop) / "zanvel.desktop";
}

// What the purge did to the data folder, with what in it is not the assistant's.
std::string purge_line(const PurgeResult& purged) {
  const std::string folder = util::utf8_lossy(purged.folder.string());
  std::vector<std::string> kept;
  for (const std::string& name : purged.kept) kept.push_back(util::utf8_lossy(name));
  switch (purged.outcome) {
    case PurgeOutcome::NoFolder:
      return fmt::format("Removed nothing: there is no data folder {}\n", folder);
    case PurgeOutcome::NothingTaken:
      return fmt::format("Removed nothing from the data folder {}: it holds only what is not Zanvel's: {}\n", folder,
                         fmt::join(kept, ", "));
    case PurgeOutcome::EntriesTaken:
      return fmt::format("Removed Zanvel's files from the data folder {}; kept what is not Zanvel's: {}\n", folder,
                         fmt::join(kept, ", "));
    case PurgeOutcome::FolderRemoved:
      return fmt::format("Removed the data folder {}\n", folder);
  }
  return {};
}

}  // namespace

std::string progress_line(float fraction, std::string_view text) {
  const float held = std::min(fraction, 1.0f);
  const long percent = std::lround(held * 100.0f);
  return fmt::format("[{:>3}%] {}\n", std::clamp(percent, 0L, 255L), text);
}

void print_progress(float fraction, std::string_view text) { write_out(progress_line(fraction, text)); }

int run_silent_install(const SetupOptions& options, const SetupContext& context) {
  auto outcome = install_sequence(print_progress, options.qa_force_webview2_missing, context);
  if (!outcome) {
    write_err(fmt::format("Zanvel install failed: {}\n", outcome.error().display()));
    return outcome.error().exit_code();
  }
  write_out(fmt::format("Zanvel {} installed ({}, closed_running={}). {}\n", context.version, mode_name(outcome->mode),
                        outcome->closed_running ? "true" : "false", outcome->note));
  if (options.launch == LaunchChoice::Yes) {
    if (auto launched = launch_app(outcome->program); !launched) {
      write_err(fmt::format("Failed to launch Zanvel: {}\n", launched.error().display()));
    }
  }
  return 0;
}

int run_uninstall(const SetupOptions& options) {
  const auto fail = [](const SetupError& error) {
    write_err(fmt::format("Zanvel uninstall failed: {}\n", error.display()));
    return error.exit_code();
  };
  auto paths = resolve_paths();
  if (!paths) return fail(paths.error());
  UninstallOptions uninstall_options;
  uninstall_options.purge_data = options.purge_data;
  uninstall_options.desktop_copy = desktop_copy();
  auto removed = uninstall(*paths, uninstall_options);
  if (!removed) return fail(removed.error());
  write_out("Zanvel uninstalled.\n");
  if (*removed) write_out(purge_line(**removed));
  return 0;
}

int run(const SetupOptions& options, const SetupContext& context) {
  if (options.uninstall) return run_uninstall(options);
  if (options.silent) return run_silent_install(options, context);
  return run_window(options, context);
}

}  // namespace zanvel::installer
