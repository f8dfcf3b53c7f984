#include "app/dashboard/dashboard_state.h"

#include "app/updater/service_config.h"
#include "core/capture/store.h"
#include "core/chat/memory_repo.h"
#include "core/cloud_context/cloud_context.h"
#include "core/memory/repo.h"
#include "core/proactive/store.h"

namespace zanvel::dashboard {

std::expected<std::shared_ptr<DashboardState>, std::string> build_dashboard_state(DashboardInputs inputs) {
  if (!inputs.provider) return std::unexpected(std::string("dashboard: no provider store"));
  if (!inputs.settings) return std::unexpected(std::string("dashboard: no settings store"));
  auto state = std::make_shared<DashboardState>();
  state->updates->unavailable = updater_service::unavailable_text(updater_service::built_in_release_key());
  state->home = inputs.home;
  state->settings = inputs.settings;
  state->account = inputs.account;
  state->provider = std::move(inputs.provider);
  state->memory = chat::open_repo_memory(inputs.home);
  state->memory_store = memory::repo::open_memory_store(inputs.home);
  if (auto activity = capture::store::open(inputs.home)) state->activity = std::move(*activity);
  state->proactive = proactive::open_store(inputs.home, inputs.home / "proactive.json");
  state->services = agent::ports::shared_services(inputs.home, {.secrets = std::move(inputs.secrets),
                                                                 .settings = inputs.settings,
                                                                 .runtime = inputs.runtime,
                                                                 .issue_confirmer = std::move(inputs.issue_confirmer)});
  state->skills = std::make_shared<GuardedSkills>(skills::SkillsStore::open(inputs.home));
  state->cloud_context = std::make_shared<cloud_context::SharedCloudContext>(cloud_context::open_cloud_context(
      inputs.home, inputs.settings, std::move(inputs.account), state->memory_store));
  state->permissions = std::make_shared<PermissionFacts>();
  state->github_saves = std::make_shared<OneAtATime>();
  state->mcp_snapshot = std::make_shared<GuardedMcpSnapshot>();
  return state;
}

}  // namespace zanvel::dashboard
