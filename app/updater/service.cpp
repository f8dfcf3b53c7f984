#include "app/updater/service.h"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "app/updater/service_config.h"
#include "core/log/log.h"
#include "core/plugins/app_pending.h"
#include "core/plugins/plugin_manager.h"
#include "core/runtime/clock.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"
#include "core/updater/check.h"
#include "core/updater/download.h"

namespace zanvel::updater_service {
namespace {

using updater::UpdateError;

// Notices are one per refused host and process; the room is never used up.
constexpr std::size_t kNoticeRoom = 64;

// Clears `checking` when the cycle ends, however it ends.
class CheckingFlag {
 public:
  explicit CheckingFlag(UpdateStatus& status) : status_(status) {}
  CheckingFlag(const CheckingFlag&) = delete;
  CheckingFlag& operator=(const CheckingFlag&) = delete;
  ~CheckingFlag() {
    std::lock_guard lock(status_.mutex);
    status_.checking = false;
  }

 private:
  UpdateStatus& status_;
};

// Takes the flag under the lock; false when another cycle holds it.
bool begin_cycle(UpdateStatus& status) {
  std::lock_guard lock(status.mutex);
  if (status.checking) return false;
  status.checking = true;
  status.error_message.reset();
  return true;
}

// What a check leaves the cycle to do once the status lock is released.
struct CycleOrders {
  std::optional<std::string> notice;
  std::optional<updater::ReleaseCandidate> download;
};

// The check's outcome into the status, under its lock. A skipped build is neither downloaded nor
// announced; a release already staged is not downloaded again.
CycleOrders record_check(UpdateStatus& status, const std::expected<updater::UpdateCheck, UpdateError>& result,
                         const std::optional<updater::StagedRelease>& staged, bool auto_update, bool skipped) {
  CycleOrders orders;
  std::lock_guard lock(status.mutex);
  // A failure is shown too: the updates page would otherwise read it as up to date.
  write_check_outcome(status, result);
  const auto* available = result ? std::get_if<updater::Available>(&*result) : nullptr;
  if (!available) return orders;
  const updater::ReleaseCandidate& candidate = available->candidate;
  if (!skipped && auto_update && !(staged && same_release(staged->candidate, candidate))) {
    orders.download = candidate;
  } else if (!skipped && !auto_update && status.last_notice != notice_key(candidate)) {
    status.last_notice = notice_key(candidate);
    orders.notice = updater::update_notice(candidate);
  }
  return orders;
}

bool call_or(const std::function<bool()>& check, bool otherwise) { return check ? check() : otherwise; }

}  // namespace

std::shared_ptr<Service> Service::create(ServiceParts parts) {
  if (!parts.log) parts.log = [](std::string_view line) { log::write_line(line); };
  if (parts.status) {
    std::lock_guard lock(parts.status->mutex);
    parts.status->unavailable = unavailable_text(parts.release_key);
  }
  return std::shared_ptr<Service>(new Service(std::move(parts)));
}

void Service::log(std::string_view line) const { parts_.log(line); }

void Service::start(cloud::PinState* pins) {
  auto [sender, receiver] = runtime::channel<std::string>(kNoticeRoom);
  if (pins != nullptr) {
    pins->add_update_listener([sender = std::move(sender)](const std::string& host) { (void)sender.try_send(host); });
  }
  auto self = shared_from_this();
  runtime::spawn(*parts_.runtime, self->cloud_update_task(std::move(receiver)));
  runtime::spawn(*parts_.runtime, self->apply_staged_at_launch());
  runtime::spawn(*parts_.runtime, self->check_schedule());
  runtime::spawn(*parts_.runtime, self->away_install_tick());
}

std::expected<updater::UpdaterClient, UpdateError> Service::client() const {
  if (!parts_.release_key) return std::unexpected(parts_.release_key.error());
  return updater_config(*parts_.settings, parts_.home, parts_.runtime->executor(), *parts_.release_key);
}

boost::asio::awaitable<std::optional<updater::StagedRelease>> Service::load_stage() {
  auto load = [folder = updater::staging_folder(parts_.home)] {
    return updater::load_staged_release(folder, updater::RunningBuild::current());
  };
  co_return co_await parts_.runtime->spawn_blocking(std::move(load));
}

boost::asio::awaitable<std::expected<updater::StagedRelease, UpdateError>> Service::download_and_stage(
    updater::ReleaseCandidate candidate, const updater::UpdaterClient& client) {
  const std::filesystem::path folder = updater::staging_folder(parts_.home);
  auto progress = [status = parts_.status](std::uint64_t received, std::uint64_t size) {
    set_status_text(*status, Downloading{received, size});
  };
  auto downloaded = co_await updater::download_artifact(client, std::move(candidate), folder, std::move(progress));
  if (!downloaded) co_return std::unexpected(downloaded.error());
  if (auto written = updater::write_staged_metadata(folder, downloaded->candidate); !written) {
    co_return std::unexpected(written.error());
  }
  co_return updater::StagedRelease{std::move(downloaded->candidate), std::move(downloaded->path)};
}

boost::asio::awaitable<std::expected<updater::LinuxInstallReport, UpdateError>> Service::install(
    updater::StagedRelease staged) {
  if (!parts_.release_key) co_return std::unexpected(parts_.release_key.error());
  if (parts_.release_key->empty()) co_return std::unexpected(UpdateError::missing_release_key());
  auto paths = parts_.install_paths ? parts_.install_paths() : updater::LinuxInstallPaths::for_user();
  if (!paths) co_return std::unexpected(paths.error());
  HandOverInputs inputs{updater::staging_folder(parts_.home), *parts_.release_key, std::move(*paths)};
  co_return co_await hand_over_to_setup(*parts_.runtime, std::move(inputs), std::move(staged));
}

boost::asio::awaitable<void> Service::background_cycle() {
  UpdateStatus& status = *parts_.status;
  if (!begin_cycle(status)) co_return;
  CheckingFlag flag(status);
  const bool auto_update = auto_update_on(*parts_.settings);
  co_await check_and_download(auto_update);
  if (auto_update) co_await stage_companion_app();
}

boost::asio::awaitable<void> Service::check_and_download(bool auto_update) {
  UpdateStatus& status = *parts_.status;
  const updater::RunningBuild running = updater::RunningBuild::current();
  auto client = this->client();
  std::expected<updater::UpdateCheck, UpdateError> result = std::unexpected(UpdateError{});
  if (client) {
    result = co_await updater::check(*client, running);
  } else {
    result = std::unexpected(client.error());
  }

  // The stage is read and hashed before the lock is taken.
  std::optional<updater::StagedRelease> staged;
  bool skipped = false;
  if (result && std::holds_alternative<updater::Available>(*result)) {
    staged = co_await load_stage();
    skipped = is_skipped(*parts_.settings, std::get<updater::Available>(*result).candidate);
  }

  const CycleOrders orders = record_check(status, result, staged, auto_update, skipped);
  if (!result) log(fmt::format("updater: check failed: {}", result.error().message()));
  if (orders.notice) show_update_nudge(*orders.notice, false);
  if (!orders.download) co_return;

  auto stage = co_await download_and_stage(*orders.download, *client);
  if (!stage) {
    log(fmt::format("updater: background download failed: {}", stage.error().message()));
    co_return;
  }
  log(fmt::format("updater: staged Zanvel {} in background", stage->candidate.version.text));
  {
    std::lock_guard lock(status.mutex);
    status.status_message = fmt::format("Zanvel {} ready to install.", stage->candidate.version.text);
  }
}

boost::asio::awaitable<void> Service::check_schedule() {
  if (!parts_.release_key) {
    log(fmt::format("updater: no update checks: {}", parts_.release_key.error().message()));
    co_return;
  }
  co_await runtime::sleep_until(runtime::now() + kFirstCheckDelay);
  co_await background_cycle();
  runtime::Clock::time_point next = runtime::now();
  for (;;) {
    next += kCheckPeriod;
    co_await runtime::sleep_until(next);
    co_await background_cycle();
  }
}

boost::asio::awaitable<void> Service::away_install_tick() {
  runtime::Clock::time_point next = runtime::now();
  for (;;) {
    next += kAwayTickPeriod;
    co_await runtime::sleep_until(next);
    co_await away_install_once();
  }
}

bool Service::user_away() const {
  if (!parts_.activity.presence) return false;
  if (!parts_.activity.presence().desktop_open) return true;
  const double idle = std::max(0.0, parts_.activity.presence().idle.value_or(0.0));
  return idle >= idle_threshold(*parts_.settings).count();
}

bool Service::busy() const {
  return call_or(parts_.activity.onboarding_unfinished, false) || call_or(parts_.activity.voice_agent_busy, false);
}

boost::asio::awaitable<void> Service::away_install_once() {
  if (!auto_update_on(*parts_.settings)) co_return;
  {
    std::lock_guard lock(parts_.status->mutex);
    if (parts_.status->checking) co_return;
  }
  if (!user_away() || busy() || call_or(parts_.activity.agent_jobs_busy, false)) co_return;
  co_await apply_staged_companion_app();
  auto staged = co_await load_stage();
  if (!staged || is_skipped(*parts_.settings, staged->candidate)) co_return;
  const std::string version = staged->candidate.version.text;
  log(fmt::format("updater: installing staged Zanvel {} while away", version));
  auto report = co_await install(std::move(*staged));
  if (!report) {
    log(fmt::format("updater: away install failed: {}", report.error().message()));
    co_return;
  }
  parts_.start_installed(report->bin_path);
}

boost::asio::awaitable<void> Service::finish_interrupted_install() {
  auto paths = parts_.install_paths ? parts_.install_paths() : updater::LinuxInstallPaths::for_user();
  if (!paths) co_return;
  auto finish = [paths = std::move(*paths)] { return updater::finish_interrupted_install(paths); };
  auto finished = co_await parts_.runtime->spawn_blocking(std::move(finish));
  if (!finished) log(fmt::format("updater: finishing an interrupted install failed: {}", finished.error().message()));
}

boost::asio::awaitable<void> Service::apply_staged_at_launch() {
  co_await finish_interrupted_install();
  if (auto_update_on(*parts_.settings)) co_await apply_staged_companion_app();
  auto staged = co_await load_stage();
  if (!staged) co_return;
  std::lock_guard lock(parts_.status->mutex);
  parts_.status->available = staged->candidate;
}

boost::asio::awaitable<void> Service::stage_companion_app() {
  if (!parts_.plugins) co_return;
  auto staged = co_await parts_.plugins->stage_companion_app();
  if (!staged) {
    log(fmt::format("updater: Zanvel Chat stage failed: {}", staged.error().to_string()));
  } else if (*staged) {
    const auto version = plugins::app_stage::read_pending_stage(parts_.plugins->data_folder());
    log(fmt::format("plugins: Zanvel Chat {} staged", version.value_or("")));
  }
}

boost::asio::awaitable<void> Service::apply_staged_companion_app() {
  if (!parts_.plugins) co_return;
  auto applied = co_await parts_.plugins->apply_staged_app();
  if (!applied) log(fmt::format("updater: apply staged Zanvel Chat failed: {}", applied.error().to_string()));
}

void Service::show_update_nudge(const std::string& text, bool force) {
  if (!force && busy()) return;
  if (parts_.place_nudge) parts_.place_nudge(text, force);
}

boost::asio::awaitable<std::expected<void, UpdateError>> Service::install_update(updater::ReleaseCandidate candidate) {
  auto staged = co_await load_stage();
  if (!staged || !same_release(staged->candidate, candidate)) {
    auto client = this->client();
    if (!client) co_return std::unexpected(client.error());
    auto downloaded = co_await download_and_stage(std::move(candidate), *client);
    if (!downloaded) co_return std::unexpected(downloaded.error());
    staged = std::move(*downloaded);
  }
  set_status_text(*parts_.status, Installing{});
  co_await apply_staged_companion_app();
  auto report = co_await install(std::move(*staged));
  if (!report) co_return std::unexpected(report.error());
  log("updater: installing update, quitting");
  parts_.start_installed(report->bin_path);
  co_return std::expected<void, UpdateError>{};
}

boost::asio::awaitable<void> Service::install_offered_update() {
  auto offer = clone_available(*parts_.status);
  if (!offer) co_return;
  auto installed = co_await install_update(std::move(*offer));
  if (installed) co_return;
  log(fmt::format("updater: install failed: {}", installed.error().message()));
  std::lock_guard lock(parts_.status->mutex);
  parts_.status->status_message.clear();
  parts_.status->error_message = installed.error().message();
}

boost::asio::awaitable<void> Service::cloud_update_task(runtime::Receiver<std::string> notices) {
  while (auto host = co_await notices.recv()) {
    log(fmt::format("updater: sealed host '{}' untrusted", log::escape_controls(*host)));
    show_update_nudge(std::string(kCloudNudge), true);
    auto candidate = clone_available(*parts_.status);
    if (!candidate) {
      co_await background_cycle();
      candidate = clone_available(*parts_.status);
      if (!candidate) continue;
    }
    auto installed = co_await install_update(std::move(*candidate));
    if (!installed) log(fmt::format("updater: cloud update install failed: {}", installed.error().message()));
  }
}

boost::asio::awaitable<bool> Service::install_on_restart() {
  if (auto_update_on(*parts_.settings)) co_await apply_staged_companion_app();
  auto staged = co_await load_stage();
  if (!staged || is_skipped(*parts_.settings, staged->candidate)) co_return false;
  const std::string version = staged->candidate.version.text;
  auto report = co_await install(std::move(*staged));
  if (!report) {
    log(fmt::format("updater: restart install failed: {}", report.error().message()));
    co_return false;
  }
  log(fmt::format("updater: applying staged Zanvel {} on restart", version));
  parts_.start_installed(report->bin_path);
  co_return true;
}

}  // namespace zanvel::updater_service
