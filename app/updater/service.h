// The updater service: a check 8 s after start and then every 4 hours (a release newer than this
// build is downloaded and staged, or with "autoUpdate" off announced once on the island), an away
// tick each minute that installs a staged release while the user is away and nothing runs, the
// install the dashboard and the cloud ask for, and the install on restart. A release installs
// into the user's folders and the app then starts again on it. All of it runs on the runtime;
// every wait is a timer on the runtime's clock or a channel, nothing polls. Safe from any thread.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "app/updater/hand_over.h"
#include "app/updater/update_status.h"
#include "core/cloud/pin_state.h"
#include "core/desktop/records.h"
#include "core/runtime/channel.h"
#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"
#include "core/updater/release_http.h"

namespace zanvel::plugins {
class PluginManager;
}

namespace zanvel::updater_service {

inline constexpr std::chrono::seconds kFirstCheckDelay{8};
inline constexpr std::chrono::seconds kCheckPeriod{14'400};
inline constexpr std::chrono::seconds kAwayTickPeriod{60};

inline constexpr std::string_view kCloudNudge = "Zanvel needs an update to keep using Zanvel Cloud. Updating now.";

// What tells the away tick and the nudge whether the user is away or busy. An empty presence
// means the platform offers none; the other checks count as not busy when empty.
struct Activity {
  std::function<desktop::UserPresence()> presence;
  std::function<bool()> onboarding_unfinished;
  std::function<bool()> voice_agent_busy;
  // A sub-agent job running, working or waiting for an answer.
  std::function<bool()> agent_jobs_busy;
};

struct ServiceParts {
  runtime::Runtime* runtime = nullptr;
  std::filesystem::path home;
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<UpdateStatus> status;
  // 32 raw bytes, or why there is none: then every check and install fails with that error
  // before any request.
  std::expected<std::string, updater::UpdateError> release_key = std::unexpected(updater::UpdateError::missing_release_key());
  Activity activity;
  // Puts the nudge on the island: with `force`, or when the island shows none.
  std::function<void(const std::string& text, bool force)> place_nudge;
  std::function<std::expected<updater::LinuxInstallPaths, updater::UpdateError>()> install_paths;
  // After an install: ends the app and starts `program` in its place.
  std::function<void(const std::filesystem::path& program)> start_installed;
  std::function<void(std::string_view line)> log;
  // With "autoUpdate" on, stages a newer companion app after each check and puts a stage in
  // place at launch and on the away tick; a stage goes in before any install too. None leaves
  // the companion app alone.
  std::shared_ptr<plugins::PluginManager> plugins;
};

class Service : public std::enable_shared_from_this<Service> {
 public:
  static std::shared_ptr<Service> create(ServiceParts parts);

  // Spawns the cloud-forced task, the launch task, the check schedule and the away tick, and
  // registers the cloud's update notice with `pins` when there is one.
  void start(cloud::PinState* pins);

  boost::asio::awaitable<void> background_cycle();
  boost::asio::awaitable<void> check_schedule();
  boost::asio::awaitable<void> away_install_tick();
  // One tick's tests and, when they all pass, the install of the staged release.
  boost::asio::awaitable<void> away_install_once();
  // An install cut short (a kill, a power cut) rolled back or finished, then the staged
  // companion app put in place and a staged release offered.
  boost::asio::awaitable<void> apply_staged_at_launch();
  // Until every sender of `notices` is gone: each refused cloud host nudges and installs.
  boost::asio::awaitable<void> cloud_update_task(runtime::Receiver<std::string> notices);

  // The release, staged again unless the stage holds it, then installed; on success the app is
  // ending when this returns. Installs a skipped build too.
  boost::asio::awaitable<std::expected<void, updater::UpdateError>> install_update(updater::ReleaseCandidate candidate);

  // The updates page's Install: the offered release installed as install_update does; a
  // failure is logged as "updater: install failed: <error>", empties status_message and puts the
  // error's text into error_message. Nothing happens without an offer.
  boost::asio::awaitable<void> install_offered_update();

  // The release service's client for the settings and the built-in key, as the updates page's
  // check needs it.
  std::expected<updater::UpdaterClient, updater::UpdateError> client() const;

  // The staged release installed for a restart, after the staged companion app when autoUpdate
  // is on; false when none was (nothing staged, the build was skipped, or the install failed),
  // and the caller then starts the running build again.
  boost::asio::awaitable<bool> install_on_restart();

  void show_update_nudge(const std::string& text, bool force);
  bool user_away() const;

  UpdateStatus& status() { return *parts_.status; }
  const ServiceParts& parts() const { return parts_; }

 private:
  explicit Service(ServiceParts parts) : parts_(std::move(parts)) {}

  boost::asio::awaitable<std::optional<updater::StagedRelease>> load_stage();
  boost::asio::awaitable<void> finish_interrupted_install();
  boost::asio::awaitable<std::expected<updater::StagedRelease, updater::UpdateError>> download_and_stage(
      updater::ReleaseCandidate candidate, const updater::UpdaterClient& client);
  boost::asio::awaitable<std::expected<updater::LinuxInstallReport, updater::UpdateError>> install(
      updater::StagedRelease staged);
  // The check and, with `auto_update`, the download of a newer release; the cycle's body.
  boost::asio::awaitable<void> check_and_download(bool auto_update);
  bool busy() const;
  void log(std::string_view line) const;
  boost::asio::awaitable<void> stage_companion_app();
  boost::asio::awaitable<void> apply_staged_companion_app();

  ServiceParts parts_;
};

}  // namespace zanvel::updater_service
