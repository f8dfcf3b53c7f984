#include <system_error>

#include "app/dashboard/pages.h"
#include "core/account/account_service.h"
#include "core/account/addresses.h"
#include "core/settings/settings_store.h"
#include "zanvel/deployment.h"

namespace zanvel::dashboard {
namespace {

nlohmann::ordered_json test_flight_url(const settings::SettingsStore& settings) {
  auto url = account::url_or_default(settings, "testFlightURL", deployment::kTestFlightUrl);
  if (!url) return nullptr;
  return std::string(url->buffer());
}

}  // namespace

std::string_view cloud_status_text(provider::AccountReadiness account, bool enabled, bool synced) {
  if (account != provider::AccountReadiness::Ready) return "Sign in to Zanvel Cloud to sync memory with your iPhone and agents.";
  if (!enabled) return "Off. Turn on to sync an encrypted copy with your iPhone and agents.";
  if (!synced) return "Enabled \u00b7 waiting for first sync.";
  return "Encrypted sync active.";
}

nlohmann::ordered_json home_view(const DashboardState& dash) {
  provider::ProviderReadiness readiness = dash.provider->readiness();
  provider::AccountReadiness account =
      dash.account ? dash.account->state().readiness : provider::AccountReadiness::SignedOut;
  bool ready = account == provider::AccountReadiness::Ready;
  bool waitlisted = account == provider::AccountReadiness::Waitlisted;
  bool enabled = dash.settings->get_flag("cloudContextEnabled").value_or(false);
  std::error_code error;
  bool synced = std::filesystem::exists(dash.home / "cloud-sync.json", error);
  return {{"providerReady", readiness.is_ready},
          {"providerTitle", readiness.status_title},
          {"providerSubtitle", readiness.status_subtitle},
          {"permissions", permission_rows(*dash.permissions)},
          {"signedIn", ready || waitlisted},
          {"waitlisted", waitlisted},
          {"cloudEnabled", enabled},
          {"cloudStatusText", cloud_status_text(account, enabled, synced)},
          {"cloudFailure", nullptr},
          {"cloudSynced", synced},
          {"testFlightUrl", test_flight_url(*dash.settings)}};
}

}  // namespace zanvel::dashboard
