#include "app/voice_bridge/voice_bridge.h"

#include "core/subagents/desk.h"
#include "core/subagents/vek.h"

#include <chrono>

#include "app/cursor_halo/halo.h"
#include "app/dashboard/dashboard_state.h"
#include "app/onboarding/voice.h"
#include "core/agent/actor.h"
#include "core/agent/agent_deps.h"
#include "core/plugins/plugin_manager.h"
#include "core/input_tools/input_tools.h"
#include "core/runtime/task.h"
#include "core/screen/desktop_tools.h"
#include "core/screen/lessons/lessons.h"
#include "core/screen/lessons/provider_draw_model.h"
#include "core/subagents/desk.h"
#include "core/subagents/vek.h"
#include "core/util/text.h"
#include "core/voice/service_account.h"
#include "core/voice/session.h"

namespace zanvel::voice_bridge {
namespace {

namespace asio = boost::asio;

constexpr std::chrono::seconds kIdleTimeout{30};

// The screen service as the agent's screen port.
class ServiceScreen final : public agent::ScreenCapture {
 public:
  ServiceScreen(runtime::Runtime& runtime, std::shared_ptr<screen::ScreenService> screen)
      : runtime_(runtime), screen_(std::move(screen)) {}
  std::string name() const override { return "screen service"; }
  asio::awaitable<std::optional<agent::Bytes>> capture(std::uint32_t limit, float quality) override {
    return screen_->capture_fraction(runtime_, limit, quality);
  }
  std::optional<input_tools::ScreenFrame> last_capture_geometry() override {
    auto shot = screen_->shot_geometry();
    if (!shot) return std::nullopt;
    return input_tools::ScreenFrame{shot->rect.x, shot->rect.y, shot->rect.width, shot->rect.height, shot->number,
                                    shot->id};
  }

 private:
  runtime::Runtime& runtime_;
  std::shared_ptr<screen::ScreenService> screen_;
};

agent::AgentConfig agent_config(const settings::SettingsStore& settings) {
  agent::AgentConfig config;
  config.idle_timeout = kIdleTimeout;
  config.platform_speech = util::trim_whitespace(settings.get_string("speechEngine").value_or("")) == "apple";
  config.companion_app_installed = zanvel::subagents::desk_process::locate_app().has_value();
  config.vek_installed = zanvel::subagents::vek::find_binary();
  return config;
}

// The lessons of the draw tools: the ink engine, the provider's draw model and the lessons folder.
std::shared_ptr<const screen::lessons::LessonsContext> lessons_context(const BridgeInputs& inputs,
                                                                       std::shared_ptr<provider::Provider> provider) {
  if (!inputs.ink || !inputs.screen || !provider || inputs.lessons_folder.empty()) return nullptr;
  return std::make_shared<const screen::lessons::LessonsContext>(
      inputs.lessons_folder, inputs.screen, inputs.ink,
      std::make_shared<screen::lessons::ProviderDrawModel>(std::move(provider)), *inputs.runtime);
}

// The desktop slots of the bundle: screen, screen tools and the pointer and keyboard tools.
void fill_desktop(agent::AgentDeps& deps, const BridgeInputs& inputs, std::shared_ptr<provider::Provider> provider) {
  if (inputs.screen) deps.screen = std::make_shared<ServiceScreen>(*inputs.runtime, inputs.screen);
  if (!inputs.ports) return;
  if (inputs.screen) {
    deps.screen_tools = std::make_shared<screen::ScreenTools>(*inputs.runtime, inputs.screen, inputs.ports->desktop,
                                                              lessons_context(inputs, std::move(provider)));
  }
  deps.desktop = std::make_shared<input_tools::InputTools>(input_tools::InputTools::Ports{
      .pointer = inputs.ports->pointer,
      .desktop = inputs.ports->desktop,
      .field = inputs.ports->field,
      .screen = inputs.ports->screen,
      .halo = cursor_halo::callback(*inputs.app),
      .clock = nullptr,
  });
}

std::expected<agent::AgentDeps, std::string> agent_deps(const BridgeInputs& inputs,
                                                        const dashboard::DashboardState& dashboard,
                                                        std::shared_ptr<agent::SystemAudio> audio) {
  auto account = voice::ServiceAccount::create(inputs.account);
  if (!account) return std::unexpected(account.error().message);
  auto factory = std::make_shared<voice::LiveSessionFactory>(std::move(*account), dashboard.provider,
                                                             inputs.runtime->executor());
  agent::AgentDeps deps =
      agent::ports::default_deps(inputs.settings, dashboard.memory, agent::factory_sessions(std::move(factory)),
                                 dashboard.services);
  deps.audio = std::move(audio);
  fill_desktop(deps, inputs, dashboard.provider);
  deps.provider = dashboard.provider;
  deps.extensions = dashboard.plugins;
  if (dashboard.provider) deps.memory_model = std::make_shared<chat::MemoryPassModel>(dashboard.provider);
  return deps;
}

// The island's phases follow the agent's one for one.
island::AgentPhase island_phase(agent::AgentPhase phase) {
  return static_cast<island::AgentPhase>(static_cast<std::uint8_t>(phase));
}

}  // namespace

void apply_to_island(island::AppState& island, const agent::AgentState& state, const std::string& previous_nudge) {
  island.phase = island_phase(state.phase);
  island.mic_level = static_cast<double>(state.mic_level);
  island.out_level = static_cast<double>(state.out_level);
  island.caption = state.caption;
  island.action_text = state.action_text;
  island.error_text = state.error_text;
  island.mic_closed = state.mic_closed;
  if (state.nudge != previous_nudge) island.nudge = state.nudge;
}

asio::awaitable<void> watch_state(IslandLookup island, runtime::WatchReceiver<agent::AgentState> states,
                                  PhaseWatch on_phase) {
  std::string previous_nudge;
  agent::AgentPhase previous_phase = agent::AgentPhase::Idle;
  for (;;) {
    // A wait of its own: g++ 12 keeps the watch locked after a `while (co_await ...)` whose body
    // reads the watch again.
    auto changed = co_await states.changed();
    if (!changed) co_return;
    const agent::AgentState state = states.borrow();
    if (auto live = island()) {
      live->update([&](island::AppState& record) { apply_to_island(record, state, previous_nudge); });
    }
    if (state.phase != previous_phase && on_phase) on_phase(state.phase);
    previous_nudge = state.nudge;
    previous_phase = state.phase;
  }
}

asio::awaitable<void> forward_events(shell::Shell& app, runtime::BroadcastReceiver<agent::AgentNotice> notices) {
  while (true) {
    auto notice = co_await notices.recv();
    if (!notice) {
      if (notice.error().kind == runtime::RecvError::Lagged) continue;
      co_return;
    }
    if (const auto* exchange = std::get_if<agent::notice::Exchange>(&*notice)) {
      onboarding_voice::note_exchange(app, exchange->reply);
    }
  }
}

asio::awaitable<void> onboarding_mic_check(shell::Shell& app, runtime::WatchReceiver<float> levels) {
  // The wait stands as a statement of its own: g++ 12 keeps the watch locked after a
  // `while (co_await ...)` whose body reads the watch again.
  for (;;) {
    auto changed = co_await levels.changed();
    if (!changed) co_return;
    const float level = levels.borrow();
    onboarding_voice::note_mic_level(app, level);
  }
}

std::expected<void, std::string> start(BridgeInputs inputs) {
  auto dashboard = inputs.app->states().get<dashboard::DashboardState>();
  if (!dashboard) return std::unexpected("voice needs the dashboard state");
  auto started = agent::start_system_audio(std::move(inputs.open_devices));
  if (!started) return std::unexpected(started.error());
  auto audio = std::make_shared<agent::SystemAudio>(std::move(*started));
  auto deps = agent_deps(inputs, *dashboard, audio);
  if (!deps) return std::unexpected(deps.error());
  agent::AgentHandle handle = agent::handle::spawn(*inputs.runtime, agent_config(*inputs.settings), std::move(*deps));
  audio->agent()->set(handle);
  shell::Shell* app = inputs.app;
  IslandLookup island = [app] { return app->states().get<island::LiveAppState>(); };
  PhaseWatch on_phase = [app](agent::AgentPhase phase) { onboarding_voice::note_agent_phase(*app, phase); };
  runtime::spawn(inputs.runtime->executor(), watch_state(std::move(island), handle.state_receiver(), std::move(on_phase)));
  runtime::spawn(inputs.runtime->executor(), forward_events(*app, handle.subscribe()));
  runtime::spawn(inputs.runtime->executor(), onboarding_mic_check(*app, audio->mic_level()));
  app->states().manage(std::make_shared<VoiceState>(VoiceState{std::move(handle), std::move(audio)}));
  return {};
}

}  // namespace zanvel::voice_bridge
