// The updates page: the running version, the last check's outcome, the release on offer and the
// contributor details, and the commands that check, install and skip a release and set the
// GitHub user name. Every command answers the page's record; failures show in errorMessage.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/inputs.h"
#include "app/dashboard/dashboard_state.h"
#include "app/updater/service.h"
#include "core/updater/check.h"

namespace zanvel::dashboard {

inline constexpr std::string_view kClaPhrase = "I have read the CLA Document and I hereby sign the CLA";
// Shown when an install is asked for in a run without the updater service.
inline constexpr std::string_view kNoUpdaterText = "The updater is not running.";

// UpdatesView {version, channel, shortCommit, lastChecked, unavailable, statusMessage,
// errorMessage, hasActionableUpdate, available, githubUsername, claPhrase, repoUrl}. An offer is
// actionable unless its build is the one stored as skipped.
nlohmann::ordered_json updates_view(const DashboardState& dash);

// A finished check into the status: its time always; an error empties the status text and
// keeps the offer; nothing newer drops the offer; a release replaces it.
void record_check(updater_service::UpdateStatus& status,
                  const std::expected<updater::UpdateCheck, updater::UpdateError>& result);

// Stores the offered build as "skippedUpdateBuild"; nothing without an offer.
commands::CommandResult skip_update(const DashboardState& dash);

// Stores the name trimmed of blanks, then of "@" at either end; an empty result removes it.
commands::CommandResult set_github_username(const DashboardState& dash, std::string_view username);

// Checks with the updater's client, or without a running updater with the settings' address
// and the built-in key; nothing in a build where updates are not available.
boost::asio::awaitable<commands::CommandResult> check_updates(std::shared_ptr<DashboardState> dash,
                                                              std::shared_ptr<updater_service::Service> updater);

// Installs the offer through the updater; on success the app is ending. Nothing without an offer.
boost::asio::awaitable<commands::CommandResult> install_update(std::shared_ptr<DashboardState> dash,
                                                               std::shared_ptr<updater_service::Service> updater);

}  // namespace zanvel::dashboard
