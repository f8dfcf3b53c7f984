#include "app/dashboard/updates_page.h"

#include <variant>

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "app/updater/service_config.h"
#include "core/settings/settings_store.h"
#include "core/updater/artifact.h"
#include "zanvel/deployment.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

std::string joined_notes(const std::vector<std::string>& notes) {
  std::string text;
  for (const std::string& line : notes) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

Json available_json(const updater::ReleaseCandidate& offer) {
  return {{"version", offer.version.text},
          {"build", offer.build},
          {"notes", joined_notes(offer.notes)},
          {"url", std::string(offer.url.buffer())},
          {"size", offer.size}};
}

// A failed settings write shows on the page, the status text emptied.
void show_write_failure(updater_service::UpdateStatus& status, const home::HomeError& error) {
  std::lock_guard lock(status.mutex);
  status.status_message.clear();
  status.error_message = error.message();
}

std::expected<updater::UpdaterClient, updater::UpdateError> client_of(
    const DashboardState& dash, const std::shared_ptr<updater_service::Service>& updater,
    boost::asio::any_io_executor executor) {
  if (updater) return updater->client();
  auto key = updater_service::built_in_release_key();
  if (!key) return std::unexpected(key.error());
  return updater_service::updater_config(*dash.settings, dash.home, std::move(executor), *key);
}

boost::asio::awaitable<std::expected<updater::UpdateCheck, updater::UpdateError>> run_check(
    const DashboardState& dash, const std::shared_ptr<updater_service::Service>& updater) {
  auto client = client_of(dash, updater, co_await boost::asio::this_coro::executor);
  if (!client) co_return std::unexpected(client.error());
  co_return co_await updater::check(*client, updater::RunningBuild::current());
}

}  // namespace

Json updates_view(const DashboardState& dash) {
  const std::string version = updater::format_version_label(updater::RunningBuild::current());
  updater_service::UpdateStatus& status = *dash.updates;
  std::lock_guard lock(status.mutex);
  bool actionable = false;
  if (status.available) {
    const std::optional<std::int64_t> skipped = updater_service::skipped_update_build(*dash.settings);
    actionable = !skipped || updater_service::comparable_build(status.available->build) != *skipped;
  }
  std::optional<std::string> checked;
  if (status.last_check) checked = updater_service::checked_at_text(*status.last_check, std::chrono::system_clock::now());
  return {{"version", version},
          {"channel", "release"},
          {"shortCommit", ""},
          {"lastChecked", optional_text(checked)},
          {"unavailable", optional_text(status.unavailable)},
          {"statusMessage", status.status_message},
          {"errorMessage", optional_text(status.error_message)},
          {"hasActionableUpdate", actionable},
          {"available", status.available ? available_json(*status.available) : Json(nullptr)},
          {"githubUsername", dash.settings->get_string("githubUsername").value_or("")},
          {"claPhrase", kClaPhrase},
          {"repoUrl", deployment::kRepoUrl}};
}

void record_check(updater_service::UpdateStatus& status,
                  const std::expected<updater::UpdateCheck, updater::UpdateError>& result) {
  std::lock_guard lock(status.mutex);
  updater_service::write_check_outcome(status, result);
}

commands::CommandResult skip_update(const DashboardState& dash) {
  std::optional<std::int64_t> build;
  if (auto offer = updater_service::clone_available(*dash.updates)) {
    build = updater_service::comparable_build(offer->build);
  }
  if (build) {
    if (auto written = dash.settings->set("skippedUpdateBuild", nlohmann::json(*build)); !written) {
      show_write_failure(*dash.updates, written.error());
    }
  }
  return updates_view(dash);
}

commands::CommandResult set_github_username(const DashboardState& dash, std::string_view username) {
  if (auto written = settings::set_github_username(*dash.settings, username); !written) {
    show_write_failure(*dash.updates, written.error());
  }
  return updates_view(dash);
}

boost::asio::awaitable<commands::CommandResult> check_updates(std::shared_ptr<DashboardState> dash,
                                                              std::shared_ptr<updater_service::Service> updater) {
  bool unavailable = false;
  {
    std::lock_guard lock(dash->updates->mutex);
    unavailable = dash->updates->unavailable.has_value();
  }
  if (unavailable) co_return updates_view(*dash);
  auto result = co_await run_check(*dash, updater);
  record_check(*dash->updates, result);
  co_return updates_view(*dash);
}

boost::asio::awaitable<commands::CommandResult> install_update(std::shared_ptr<DashboardState> dash,
                                                               std::shared_ptr<updater_service::Service> updater) {
  if (!updater_service::clone_available(*dash->updates)) co_return updates_view(*dash);
  if (!updater) {
    std::lock_guard lock(dash->updates->mutex);
    dash->updates->status_message.clear();
    dash->updates->error_message = std::string(kNoUpdaterText);
  } else {
    co_await updater->install_offered_update();
  }
  co_return updates_view(*dash);
}

}  // namespace zanvel::dashboard
