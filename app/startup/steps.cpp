#include "app/startup/steps.h"

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>

#include "app/chat_window/chat_window.h"
#include "app/cursor_halo/halo.h"
#include "app/dashboard/dashboard_state.h"
#include "app/dashboard/dashboard_window.h"
#include "app/island/bridge_prompts.h"
#include "app/island/drop_listeners.h"
#include "app/island_hoop/hoop.h"
#include "app/onboarding/bridge.h"
#include "app/onboarding/chat_app_store.h"
#include "app/onboarding/launch.h"
#include "app/onboarding/permissions.h"
#include "app/issue_confirm/card_window.h"
#include "app/island/head_manager.h"
#include "app/island/island_window.h"
#include "app/island/island_command.h"
#include "app/meeting/call_watch.h"
#include "app/proactive/desktop_sink.h"
#include "app/island/live_state.h"
#include "app/shell/main_loop.h"
#include "app/signin/signin.h"
#include "app/startup/links.h"
#include "app/talk_listener/talk_listener.h"
#include "app/tray/tray.h"
#include "app/updater/desktop_service.h"
#include "app/voice_bridge/voice_bridge.h"
#include "app/ink_overlay/desktop_ink.h"
#include "app/windows/windows.h"
#include "app/writer_bridge/bridge.h"
#include "app/writer_bridge/writer_state.h"
#include "core/runtime/task.h"
#include "core/account/addresses.h"
#include "core/account/open_account.h"
#include "core/agent/shared_services.h"
#include "core/agent_bridge/server.h"
#include "core/chat/memory_repo.h"
#include "core/chronicle/chronicle.h"
#include "core/cloud_coding/service.h"
#include "core/cloud_context/shared_store.h"
#include "core/home/home.h"
#include "core/log/log.h"
#include "core/memory/repo.h"
#include "core/plugins/host_services.h"
#include "core/plugins/plugin_manager.h"
#include "core/proactive/driver.h"
#include "core/proactive/provider_model.h"
#include "core/provider/load.h"
#include "core/provider/provider_store.h"
#include "core/release/version.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>

namespace zanvel::app::steps {
namespace {

namespace asio = boost::asio;

std::vector<std::string> after_program(const std::vector<std::string>& args) {
  if (args.empty()) {
    return {};
  }
  return std::vector<std::string>(args.begin() + 1, args.end());
}

// The provider readiness and, once the account is open, its state.
tray::TrayStatus tray_status(shell::Shell& shell) {
  tray::TrayStatus status;
  if (auto provider = shell.states().get<provider::Provider>()) {
    status.readiness = provider->readiness();
  } else {
    status.readiness.status_title = "Model set-up not loaded";
  }
  if (auto account = shell.states().get<account::AccountService>()) {
    status.account = account->state();
    status.cloud_sign_in = account::cloud_sign_in(account->settings());
  }
  return status;
}

void set_default_icon(const shell::Image& icon) {
  if (icon.rgba.empty()) {
    return;
  }
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

// Puts a fresh menu on the tray from the current provider readiness and account state.
bool post_tray_refresh(std::weak_ptr<tray::TrayHost> host, shell::Shell* shell) {
  return shell::post([host, shell] {
    if (host.lock()) {
      tray::refresh_menu(*shell, tray_status(*shell));
    }
  });
}

// Refreshes the tray at each change of `source`. Ends when the source goes away or the runtime
// stops.
template <class T>
asio::awaitable<void> follow(runtime::WatchReceiver<T> source, std::weak_ptr<tray::TrayHost> host,
                             shell::Shell* shell) {
  while (true) {
    auto changed = co_await source.changed();
    if (!changed || !post_tray_refresh(host, shell)) {
      co_return;
    }
  }
}

// Refreshes the tray (when there is one) at each account change, then brings cloud coding in
// line with the new sign-in.
asio::awaitable<void> follow_account(runtime::WatchReceiver<provider::AccountState> source,
                                     std::weak_ptr<tray::TrayHost> host, shell::Shell* shell,
                                     std::shared_ptr<cloud_coding::Config> coding) {
  while (true) {
    auto changed = co_await source.changed();
    if (!changed) {
      co_return;
    }
    if (!host.expired()) {
      post_tray_refresh(host, shell);
    }
    if (coding) {
      co_await cloud_coding::run(coding, source.borrow().has_credentials);
    }
  }
}

}  // namespace

std::expected<void, std::string> resolve_home_folder(StartupState& state) {
  auto home = home::resolve_dir();
  if (!home) {
    return std::unexpected(home.error().message());
  }
  state.home = *home;
  return {};
}

std::expected<void, std::string> open_log(StartupState& state) {
  log::init(state.home);
  return {};
}

std::expected<void, std::string> set_taskbar_identity(StartupState& state) {
  // The class goes on every window created from here on (WM_CLASS, matched by the desktop entry).
  const shell::Identity& identity = state.context->identity;
  gdk_set_program_class(identity.program_class.c_str());
  const char* program_class = gdk_get_program_class();
  if (program_class == nullptr || identity.program_class != program_class) {
    log::write_line(fmt::format("app: taskbar identity not set: set the taskbar identity failed: program class is '{}'",
                                program_class == nullptr ? "" : program_class));
  }
  set_default_icon(state.context->default_window_icon);
  return {};
}

std::expected<void, std::string> open_settings(StartupState& state) {
  auto overrides = settings::parse_setting_overrides(after_program(state.args), settings::OverrideScope::Desktop);
  auto store = settings::SettingsStore::open(state.home, std::move(overrides));
  if (!store) {
    return std::unexpected(store.error().message());
  }
  state.settings = std::move(*store);
  return {};
}

std::expected<void, std::string> open_secret_store(StartupState& state) {
  state.secrets = secrets::SecretStore::open(state.home, secrets::StoreMode::Shared);
  return {};
}

std::expected<void, std::string> open_account(StartupState& state) {
  auto account = account::open_account(state.home, state.settings, state.runtime->executor(), account::TestMode::Off);
  if (!account) {
    return std::unexpected(account.error().message());
  }
  state.shell->states().manage(std::move(*account));
  return {};
}

std::expected<void, std::string> load_provider_store(StartupState& state) {
  provider::settings::LoadOptions options;
  options.executor = state.runtime->executor();
  options.account = state.shell->states().get<account::AccountService>();
  const provider::CloudSignIn cloud = account::cloud_sign_in(*state.settings);
  options.cloud_sign_in = cloud;
  options.secrets = state.secrets;
  auto store = provider::settings::load(state.home, std::move(options));
  if (!store) {
    return std::unexpected(store.error());
  }
  log::write_line(provider::backend_line((*store)->resolved_settings(), cloud));
  state.shell->states().manage(std::move(*store));
  return {};
}

std::expected<void, std::string> build_island_state(StartupState& state) {
  shell::Shell& app = *state.shell;
  auto live = island::LiveAppState::for_shell(app, island::load_face_preferences(*state.settings));
  island::manage_live_state(app, live);
  app.states().manage(std::make_shared<island::IslandInteraction>());
  auto republishers =
      app.states().get_or_manage<windows::OverlayRepublishers>([] { return std::make_shared<windows::OverlayRepublishers>(); });
  republishers->add([live](shell::Shell&) { live->publish(); });
  app.states().manage(island::IslandHeadManager::create(app));
  app.states().manage(island::head_window_hooks());
  cursor_halo::install(app, *state.runtime);
  island_hoop::install(app, *state.runtime);
  island::register_drop_listeners(app);
  return {};
}

std::expected<void, std::string> build_issue_cards(StartupState& state) {
  state.shell->states().manage(issue_confirm::IssueCards::create(issue_confirm::window_surface(*state.shell)));
  return {};
}

std::expected<void, std::string> build_dashboard_state(StartupState& state) {
  auto cards = state.shell->states().get<issue_confirm::IssueCards>();
  auto built = dashboard::build_dashboard_state({.home = state.home,
                                                 .settings = state.settings,
                                                 .account = state.shell->states().get<account::AccountService>(),
                                                 .provider = state.shell->states().get<provider::Provider>(),
                                                 .runtime = state.runtime,
                                                 .secrets = state.secrets,
                                                 .issue_confirmer = cards ? cards->confirmer() : nullptr});
  if (!built) return std::unexpected(built.error());
  state.shell->states().manage(std::move(*built));
  dashboard::register_dashboard_openers(*state.shell);
  return {};
}

std::expected<void, std::string> start_plugin_manager(StartupState& state) {
  auto dashboard = state.shell->states().get<dashboard::DashboardState>();
  if (!dashboard || !state.runtime) return std::unexpected(std::string("plugin manager: no dashboard state"));
  dashboard->plugins = plugins::manager::new_for_app(state.home, state.settings,
                                                     std::make_shared<plugins::NoHostServices>(), state.runtime->executor());
  dashboard->plugins->load_installed();
  state.shell->states().manage(std::make_shared<onboarding_actions::ChatAppStoreHandle>(
      onboarding_actions::ChatAppStoreHandle{onboarding_actions::manager_chat_app_store(dashboard->plugins, *state.runtime)}));
  // Loading runs the libraries' describe and load; the windows do not wait for it.
  boost::asio::post(state.runtime->blocking_pool(), [manager = dashboard->plugins] { manager->sync_loaded(); });
  return {};
}

std::expected<void, std::string> start_agent_bridge(StartupState& state) {
  auto dashboard = state.shell->states().get<dashboard::DashboardState>();
  auto live = state.shell->states().get<island::LiveAppState>();
  if (!dashboard || !dashboard->services || !dashboard->services->bridge || !live) {
    return std::unexpected(std::string("agent bridge: no shared services"));
  }
  const auto& bridge = dashboard->services->bridge->bridge();
  island::install_bridge_prompts(*state.shell, *state.runtime, bridge, std::move(live));
  return agent_bridge::server::start(bridge, (state.home / "agent-bridge.sock").string());
}

std::expected<void, std::string> build_chat_state(StartupState& state) {
  ChatStateInputs inputs;
  inputs.home = state.home;
  inputs.settings = state.settings;
  inputs.provider = state.shell->states().get<provider::Provider>();
  // The dashboard's store when start-up made one, so that the chat and the agent share it.
  auto dashboard = state.shell->states().get<dashboard::DashboardState>();
  inputs.memory = dashboard ? dashboard->memory : chat::open_repo_memory(state.home);
  // One secret store per process: the chat's own bundle reads it too.
  inputs.secrets = state.secrets;
  if (!inputs.secrets && dashboard && dashboard->services) inputs.secrets = dashboard->services->secrets;
  if (auto cards = state.shell->states().get<issue_confirm::IssueCards>()) inputs.issue_confirmer = cards->confirmer();
  if (dashboard) inputs.plugins = dashboard->plugins;
  return app::build_chat_state(*state.shell, *state.runtime, std::move(inputs));
}

std::expected<void, std::string> build_platform_ports(StartupState& state) {
  state.ports = platform_ports();
  if (auto dashboard = state.shell->states().get<dashboard::DashboardState>()) {
    dashboard->permissions->tell(dashboard::Permission::Screen, state.ports.has_value());
  }
  if (!state.ports) return {};
  state.screen = std::make_shared<screen::ScreenService>(state.ports->screen,
                                                         std::make_shared<screen::LassoStroke>());
  state.shell->states().manage(state.screen);
  return {};
}

std::expected<void, std::string> build_writer_state(StartupState& state) {
  WriterStateInputs inputs;
  inputs.home = state.home;
  inputs.settings = state.settings;
  inputs.provider = state.shell->states().get<provider::Provider>();
  auto dashboard = state.shell->states().get<dashboard::DashboardState>();
  inputs.memory = dashboard ? dashboard->memory : nullptr;
  inputs.field = state.ports ? state.ports->field : nullptr;
  inputs.runtime = state.runtime;
  auto writer = app::build_writer_state(*state.shell, std::move(inputs));
  if (!writer) return std::unexpected(writer.error());
  state.writer = std::move(*writer);
  return {};
}

std::expected<void, std::string> start_writer_bridge(StartupState& state) {
  if (!state.writer) return {};
  writer_bridge::start(*state.shell, *state.runtime, state.writer,
                       state.ports ? writer_bridge::FaceTick::Run : writer_bridge::FaceTick::Skip);
  return {};
}

std::expected<void, std::string> start_capture(StartupState& state) {
  if (!state.ports || !state.ports->activity) return {};
  // The dashboard's activity store when it opened, so that the capture and the pages share one.
  auto dashboard = state.shell->states().get<dashboard::DashboardState>();
  std::expected<std::shared_ptr<capture::ActivityStore>, std::string> store =
      dashboard && dashboard->activity ? dashboard->activity : capture::store::open(state.home);
  if (!store) return std::unexpected(store.error());
  std::shared_ptr<chronicle::ChronicleModel> model;
  if (auto provider = state.shell->states().get<provider::Provider>()) {
    model = std::make_shared<chronicle::ProviderChronicleModel>(std::move(provider));
  }
  state.capture = capture::CaptureService::create({.home = state.home,
                                                   .store = std::move(*store),
                                                   .port = state.ports->activity,
                                                   .chronicle_model = std::move(model),
                                                   .own_pid = static_cast<std::uint32_t>(::getpid())});
  state.capture->start(*state.runtime);
  return {};
}

std::expected<void, std::string> start_ink_overlay(StartupState& state) {
  if (!state.ports) return {};
  ink_overlay::start(*state.shell, *state.runtime, state.ports->screen);
  return {};
}

std::expected<void, std::string> start_voice_bridge(StartupState& state) {
  auto ink = state.shell->states().get<ink_overlay::DesktopInk>();
  return voice_bridge::start({.app = state.shell,
                              .runtime = state.runtime,
                              .settings = state.settings,
                              .account = state.shell->states().get<account::AccountService>(),
                              .ports = state.ports ? &*state.ports : nullptr,
                              .screen = state.screen,
                              .ink = ink ? ink->sink : nullptr,
                              .lessons_folder = state.home / "lessons"});
}

std::expected<void, std::string> start_talk_listener(StartupState& state) {
  if (!state.ports) return {};
  talk_listener::start(*state.shell, *state.runtime, state.ports->talk_key, state.ports->field);
  return {};
}

std::expected<void, std::string> register_managed_states(StartupState& state) {
  auto& states = state.shell->states();
  states.manage(std::make_shared<HomeFolder>(HomeFolder{state.home}));
  states.manage(state.settings);
  return {};
}

std::expected<void, std::string> install_tray(StartupState& state) {
  tray::install(*state.shell, tray_status(*state.shell), state.home);
  return {};
}

std::expected<void, std::string> start_updater(StartupState& state) {
  return updater_service::start({.app = state.shell,
                                 .runtime = state.runtime,
                                 .home = state.home,
                                 .settings = state.settings,
                                 .ports = state.ports ? &*state.ports : nullptr});
}

std::expected<void, std::string> open_island(StartupState& state) {
  auto window = island::open_island_window(*state.shell);
  if (!window) return std::unexpected(window.error().message);
  return {};
}

std::expected<void, std::string> build_onboarding_bridge(StartupState& state) {
  onboarding_bridge::BridgeServices services;
  services.settings = state.settings;
  services.account = state.shell->states().get<account::AccountService>();
  services.provider = state.shell->states().get<provider::Provider>();
  services.runtime = state.runtime;
  onboarding_bridge::OnboardingBridge::load(*state.shell, state.home, std::move(services));
  onboarding_actions::register_onboarding_hooks(*state.shell);
  return {};
}

std::expected<void, std::string> start_onboarding(StartupState& state) {
  if (state.ports) {
    state.shell->states().manage(std::make_shared<onboarding_actions::OnboardingScreen>(
        onboarding_actions::OnboardingScreen{state.ports->screen}));
  }
  onboarding_actions::start_from_command_line(*state.shell, state.args);
  return {};
}

std::expected<void, std::string> start_permission_checks(StartupState& state) {
  auto dashboard = state.shell->states().get<dashboard::DashboardState>();
  if (!dashboard) return {};
  runtime::Runtime* runtime = state.runtime;
  dashboard->permissions->set_checks([shell = state.shell, runtime]() -> boost::asio::awaitable<void> {
    auto check_each = [shell] {
      const bool microphone = onboarding_actions::check_permission(*shell, onboarding::OnboardingPermission::Microphone);
      (void)onboarding_actions::check_permission(*shell, onboarding::OnboardingPermission::ScreenRecording);
      (void)onboarding_actions::check_permission(*shell, onboarding::OnboardingPermission::Accessibility);
      // The onboarding says so where it asks for the microphone.
      onboarding_bridge::change_and_emit(*shell, [microphone](onboarding::OnboardingState& state) {
        if (state.microphoneMissing == !microphone) return false;
        state.microphoneMissing = !microphone;
        return true;
      });
    };
    co_await runtime->spawn_blocking(std::move(check_each));
  });
  // Dropping the handle lets the first check run on its own.
  (void)runtime::spawn(state.runtime->executor(), dashboard->permissions->check_again());
  return {};
}

std::expected<void, std::string> start_proactive(StartupState& state) {
  auto store = proactive::open_store(state.home, state.home / "proactive.json");
  auto provider = state.shell->states().get<provider::Provider>();
  std::shared_ptr<proactive::ProactiveModel> model;
  if (provider) model = std::make_shared<proactive::ProviderModel>(std::move(provider));
  auto nudge = [shell = state.shell](std::string text) {
    if (auto heads = shell->states().get<island::IslandHeadManager>()) heads->set_nudge(std::move(text));
  };
  store->set_model(std::make_shared<DesktopSink>(session_bus(), std::move(nudge)), std::move(model));
  store->set_memory(memory::repo::open_memory_store(state.home));
  state.shell->states().manage(store);
  proactive::scheduler::start_ticks(*state.runtime, std::move(store));
  return {};
}

std::expected<void, std::string> start_call_watch(StartupState& state) {
  auto dashboard = state.shell->states().get<dashboard::DashboardState>();
  return app::start_call_watch(*state.shell, *state.runtime,
                               {.home = state.home,
                                .settings = state.settings,
                                .provider = state.shell->states().get<provider::Provider>(),
                                .memory = dashboard ? dashboard->memory : chat::open_repo_memory(state.home),
                                .calendar = dashboard && dashboard->services ? dashboard->services->calendar : nullptr});
}

std::expected<void, std::string> start_tray_refresh(StartupState& state) {
  auto host = state.shell->states().get<tray::TrayHost>();
  if (auto account = state.shell->states().get<account::AccountService>()) {
    auto coding = state.shell->states().get<cloud_coding::Config>();
    asio::co_spawn(state.runtime->executor(), follow_account(account->subscribe(), host, state.shell, std::move(coding)),
                   asio::detached);
  }
  if (!host) {
    return {};
  }
  if (auto provider = state.shell->states().get<provider::Provider>()) {
    asio::co_spawn(state.runtime->executor(), follow(provider->watch_readiness(), host, state.shell), asio::detached);
  }
  return {};
}

std::expected<void, std::string> start_cloud_coding(StartupState& state) {
  auto account = state.shell->states().get<account::AccountService>();
  if (!account) {
    return std::unexpected(std::string("cloud coding: no account service"));
  }
  auto coding = cloud_coding::Config::create(state.home, account, state.runtime->executor());
  state.shell->states().manage(coding);
  // The onboarding brings the set-up in line again after its install of the companion app.
  auto follow_account = [coding, account]() { return cloud_coding::run(coding, account->state().has_credentials); };
  state.shell->states().manage(
      std::make_shared<onboarding_actions::CloudCodingSetup>(onboarding_actions::CloudCodingSetup{follow_account}));
  asio::co_spawn(state.runtime->executor(), cloud_coding::run(coding, account->state().has_credentials), asio::detached);
  return {};
}

std::expected<void, std::string> register_link_handler(StartupState& state) {
  state.shell->states().get_or_manage<LinkHandlers>([] { return std::make_shared<LinkHandlers>(); });
  signin::register_signin(*state.shell, state.runtime->executor());
  return {};
}

std::expected<void, std::string> handle_launch_links(StartupState& state) {
  handle_opened_urls(*state.shell, after_program(state.args));
  return {};
}

std::expected<void, std::string> log_launched(StartupState&) {
  log::write_line(fmt::format("app: running Zanvel {}", release::kVersionText));
  log::write_line("app: launched (inactive)");
  return {};
}

}  // namespace zanvel::app::steps
