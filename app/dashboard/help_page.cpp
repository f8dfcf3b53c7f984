#include "app/dashboard/pages.h"

#include "core/settings/settings_store.h"

namespace zanvel::dashboard {

nlohmann::ordered_json help_view(const DashboardState& dash) {
  return {{"wakePhrase", dash.settings->get_string("wakePhrase").value_or("Hey Zanvel")},
          {"talkKeyLabel", "right Ctrl"},
          {"platformLabel", kPlatformLabel}};
}

}  // namespace zanvel::dashboard
