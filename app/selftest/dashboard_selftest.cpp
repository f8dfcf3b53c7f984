#include "app/selftest/dashboard_selftest.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "app/dashboard/account_page.h"
#include "app/dashboard/appearance_page.h"
#include "app/dashboard/connections_page.h"
#include "app/dashboard/memory_page.h"
#include "app/dashboard/pages.h"
#include "app/dashboard/reminders_page.h"
#include "app/dashboard/store_page.h"
#include "app/dashboard/updates_page.h"
#include "app/dashboard/voice_page.h"
#include "app/selftest/dashboard_demo.h"
#include "core/account/open_account.h"
#include "core/capture/settings.h"
#include "core/provider/load.h"

namespace zanvel::selftest::dashboard {
namespace {

using Json = nlohmann::ordered_json;
namespace dash_ns = zanvel::dashboard;

struct Pages {
  Json home, memory, timeline, reminders, voice, appearance, store, connections, agents, privacy, account, updates,
      help;
};
// The page records above, one per page of the dashboard.
constexpr int kPageRecords = 13;

std::size_t count(const Json& list) { return list.is_array() ? list.size() : 0; }
bool filled(const Json& text) { return text.is_string() && !text.get<std::string>().empty(); }
const char* flag(bool value) { return value ? "true" : "false"; }

bool complete(const Pages& pages) {
  const bool ok = count(pages.home["permissions"]) == 3 && filled(pages.memory["core"]) &&
                  count(pages.memory["items"]) >= 3 && count(pages.timeline["summaries"]) >= 1 &&
                  count(pages.timeline["activities"]) >= 1 && count(pages.reminders["history"]) >= 1 &&
                  count(pages.voice["voices"]) == 6 && filled(pages.appearance["avatar"]) &&
                  count(pages.store["addons"]) >= 1 && count(pages.connections["servers"]) == 3 &&
                  count(pages.connections["skills"]) == 25 && filled(pages.agents["socketPath"]) &&
                  count(pages.privacy["permissions"]) == 3 && count(pages.account["backends"]) == 8 &&
                  filled(pages.updates["claPhrase"]) && filled(pages.help["wakePhrase"]);
  if (ok) return true;
  std::cerr << fmt::format(
      "dashboard: incomplete snapshot: perms={} core={} items={} summaries={} activities={} rem_hist={} voices={} "
      "avatar={} addons={} servers={} skills={} sock={} priv_perms={} backends={} cla={} wake={}\n",
      count(pages.home["permissions"]), flag(filled(pages.memory["core"])), count(pages.memory["items"]),
      count(pages.timeline["summaries"]), count(pages.timeline["activities"]), count(pages.reminders["history"]),
      count(pages.voice["voices"]), flag(filled(pages.appearance["avatar"])), count(pages.store["addons"]),
      count(pages.connections["servers"]), count(pages.connections["skills"]), flag(filled(pages.agents["socketPath"])),
      count(pages.privacy["permissions"]), count(pages.account["backends"]), flag(filled(pages.updates["claPhrase"])),
      flag(filled(pages.help["wakePhrase"])));
  return false;
}

bool clamp_holds(const dash_ns::DashboardState& dash, double clarity, const char* style, bool hide, double expected,
                 const char* update_failed, const char* persistence_failed) {
  dash_ns::AppearanceUpdatePayload payload;
  payload.glass_clarity = clarity;
  payload.glass_style = style;
  payload.hide_during_video = hide;
  auto view = dash_ns::update_appearance(dash, payload, nullptr);
  if (!view) {
    std::cerr << update_failed << "\n";
    return false;
  }
  if ((*view)["glassStyle"] != style || std::abs((*view)["glassClarity"].get<double>() - expected) > 0.001 ||
      (*view)["hideDuringVideo"] != hide) {
    std::cerr << persistence_failed << "\n";
    return false;
  }
  return true;
}

}  // namespace

bool check_appearance_and_privacy(const dash_ns::DashboardState& dash, const std::filesystem::path& home) {
  if (!clamp_holds(dash, 1.5, "clear", false, 1.0, "dashboard: glass upper clamp update failed",
                   "dashboard: glass upper clamp or hide_during_video persistence failed")) {
    return false;
  }
  if (!clamp_holds(dash, -0.2, "solid", true, 0.0, "dashboard: glass lower clamp update failed",
                   "dashboard: glass lower clamp persistence failed")) {
    return false;
  }
  const std::vector<std::string> ignored = {"Slack", "1Password"};
  const auto view = dash_ns::set_ignore_list(dash, ignored);
  const auto reloaded = capture::settings::load(home);
  if (!view || (*view)["ignoreList"] != Json(ignored) || !reloaded || reloaded->ignored != ignored) {
    std::cerr << "dashboard: ignoreList update failed\n";
    return false;
  }
  return true;
}

boost::asio::awaitable<bool> run(SelftestContext context) {
  if (std::getenv("ZANVEL_HOME") == nullptr) {
    std::cerr << "dashboard selftest requires scratch ZANVEL_HOME\n";
    co_return false;
  }
  auto account = account::open_account(context.home, context.settings, context.runtime->executor(), account::TestMode::Off);
  if (!account) {
    std::cerr << "dashboard: failed to initialize account\n";
    co_return false;
  }
  provider::settings::LoadOptions options;
  options.executor = context.runtime->executor();
  options.account = *account;
  auto provider = provider::settings::load(context.home, std::move(options));
  std::expected<std::shared_ptr<dash_ns::DashboardState>, std::string> state = std::unexpected(std::string());
  if (provider) {
    state = dash_ns::build_dashboard_state({.home = context.home,
                                            .settings = context.settings,
                                            .account = *account,
                                            .provider = *provider,
                                            .runtime = context.runtime,
                                            .secrets = nullptr,
                                            .issue_confirmer = {}});
  }
  if (!provider || !state) {
    std::cerr << "dashboard: failed to initialize DashboardState\n";
    co_return false;
  }
  std::shared_ptr<dash_ns::DashboardState> dash = *state;
  demo::seed_demo_data(*dash);
  Pages pages;
  pages.home = dash_ns::home_view(*dash);
  pages.memory = dash_ns::memory_view(*dash, "");
  pages.timeline = dash_ns::timeline_view(*dash);
  pages.reminders = dash_ns::reminders_view(*dash);
  pages.voice = dash_ns::voice_view(*dash);
  pages.appearance = dash_ns::appearance_view(*dash);
  pages.store = dash_ns::store_view(*dash);
  pages.connections = co_await dash_ns::connections_view(dash);
  pages.agents = dash_ns::agents_view(*dash);
  pages.privacy = dash_ns::privacy_view(*dash, capture::wall_seconds());
  pages.account = dash_ns::account_view(*dash);
  pages.updates = dash_ns::updates_view(*dash);
  pages.help = dash_ns::help_view(*dash);
  if (!complete(pages)) co_return false;
  if (!check_appearance_and_privacy(*dash, context.home)) co_return false;
  std::cout << "dashboard: verified " << kPageRecords << " pages off-screen + settings state\n";
  co_return true;
}

}  // namespace zanvel::selftest::dashboard
