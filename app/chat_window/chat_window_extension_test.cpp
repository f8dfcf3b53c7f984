// The real chat window with the echo extension installed before start and a loopback model that
// answers the first request with a call of echo_say and the next with its final text: the chat's
// tool loop runs the call in the extension, sends the extension's answer back to the model, and
// the window shows the final text. In a fresh process of this program.
#include "app/chat_window/chat_window.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/chat_window/chat_app_for_tests.h"
#include "app/chat_window/shot_page_for_tests.h"
#include "app/dashboard/dashboard_state.h"
#include "build_paths.h"
#include "core/chat/scripted_model_for_tests.h"
#include "core/home/home.h"
#include "core/plugins/installed_list.h"
#include "core/plugins/library_path.h"
#include "core/plugins/plugin_manager.h"
#include "core/provider/load.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat_window {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using shot_page::Page;
using shot_page::PageState;

constexpr std::string_view kQuestion = "Say hi through the echo.";
constexpr std::string_view kAnswer = "The echo answered HI.";

bool check(bool holds, const std::string& what) {
  if (!holds) std::fprintf(stderr, "chat window extension: %s\n", what.c_str());
  return holds;
}

// The echo fixture as the store installs it: its library and its line in plugins.json.
bool install_echo(const fs::path& home) {
  plugins::Listing echo;
  echo.id = "echo";
  echo.name = "Echo";
  echo.version = "1.0";
  echo.tools = {"echo_say"};
  echo.instructions = "Use echo_say to repeat text.";
  echo.tick = true;
  auto library = plugins::library_path(home, "echo", "1.0");
  if (!library) return false;
  std::error_code error;
  fs::create_directories(library->parent_path(), error);
  if (!fs::copy_file(fs::path(ZANVEL_PLUGIN_FIXTURES_DIR) / "fixture_echo.so", *library, error)) return false;
  return plugins::save_installed(home, {{echo, true}}).has_value();
}

// The desktop start-up's steps that the chat needs, with its dashboard state and plugin manager,
// and the provider store's Gemini back-end pointed at the model.
std::vector<app::StartupStep> steps_with_extensions(std::string model_base) {
  auto provider_store = [model_base](app::StartupState& state) -> std::expected<void, std::string> {
    provider::settings::LoadOptions options;
    options.executor = state.runtime->executor();
    options.secrets = secrets::SecretStore::open(state.home, secrets::StoreMode::Selftest);
    auto store = provider::settings::load(state.home, std::move(options));
    if (!store) return std::unexpected(store.error());
    provider::ProviderSettings settings;
    settings.backend = provider::ProviderBackend::Gemini;
    settings.gemini_key = "test-key";
    if (auto saved = (*store)->save(settings); !saved) return std::unexpected(saved.error().message);
    (*store)->with_config([&](provider::ProviderConfig& config) { config.bases.gemini_api = model_base; });
    state.shell->states().manage(std::move(*store));
    return {};
  };
  using app::OnFailure;
  return {{"home folder", OnFailure::Stop, app::steps::resolve_home_folder},
          {"log", OnFailure::Log, app::steps::open_log},
          {"settings", OnFailure::Stop, app::steps::open_settings},
          {"provider store", OnFailure::Stop, provider_store},
          {"dashboard state", OnFailure::Stop, app::steps::build_dashboard_state},
          {"plugin manager", OnFailure::Stop, app::steps::start_plugin_manager},
          {"chat state", OnFailure::Stop, app::steps::build_chat_state},
          {"managed states", OnFailure::Stop, app::steps::register_managed_states}};
}

bool echo_loaded(const selftest::AppHandle& app) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto loaded = selftest::on_main_thread<bool>(app, "schedule", "receive", [](shell::Shell& shell) -> selftest::TaskReply<bool> {
      auto dashboard = shell.states().get<dashboard::DashboardState>();
      return dashboard && dashboard->plugins && !dashboard->plugins->loaded_extensions().empty();
    });
    if (loaded && *loaded) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The function response for `name` in a request body, or null.
Json function_response(const Json& body, std::string_view name) {
  if (!body.is_object() || !body.contains("contents")) return nullptr;
  for (const Json& content : body["contents"]) {
    for (const Json& part : content.value("parts", Json::array())) {
      const Json response = part.value("functionResponse", Json());
      if (response.is_object() && response.value("name", "") == name) return response.value("response", Json());
    }
  }
  return nullptr;
}

bool offers(const Json& body, std::string_view name) {
  return body.is_object() && body.dump().find(fmt::format(R"("name":"{}")", name)) != std::string::npos;
}

bool tool_loop_runs_the_extension(const selftest::AppHandle& app, const chat::testing::ScriptedModel& model) {
  if (!check(echo_loaded(app), "the echo extension did not load")) return false;
  auto window = testing::open_chat_window(app);
  if (!check(window.has_value(), window ? "" : window.error())) return false;
  Page page(app, *window);
  if (!check(page.watch(30s, [](const PageState& state) { return state.composer; }).held, "the composer never showed")) {
    return false;
  }
  if (!check(page.type_into_composer(kQuestion) && page.click_send(), "typing and sending failed")) return false;
  auto answered = page.watch(30s, [](const PageState& state) {
    return !state.replying && !state.replies.empty() && state.replies.back().find(kAnswer) != std::string::npos;
  });
  bool held = check(answered.held, "the final answer did not show: " + answered.describe());
  const auto bodies = model.bodies();
  held &= check(bodies.size() >= 2, fmt::format("the model was asked {} times", bodies.size()));
  if (!held) return false;
  held &= check(offers(bodies[0], "echo_say"), "the first request does not offer echo_say");
  const Json said = function_response(bodies[1], "echo_say");
  held &= check(said.is_object() && said.value("said", "") == "HI", "the tool's answer sent back is " + said.dump());
  return held;
}

[[noreturn]] void run_app() {
  std::thread([] {
    std::this_thread::sleep_for(100s);
    std::fprintf(stderr, "chat window extension: no result in time\n");
    std::_Exit(3);
  }).detach();
  auto home = home::resolve_dir();
  if (!home || !install_echo(*home)) std::_Exit(2);
  auto runtime = runtime::Runtime::create();
  if (!runtime) std::_Exit(2);
  chat::testing::ScriptedModel model(**runtime);
  const Json call = {{"functionCall", {{"name", "echo_say"}, {"args", {{"text", "hi"}}}}}};
  const Json text = {{"text", std::string(kAnswer)}};
  model.script({{.chunks = {chat::testing::reply_chunk({call})}}, {.chunks = {chat::testing::reply_chunk({text})}}});
  auto dispatcher = std::make_shared<commands::Dispatcher>(commands::build_command_table(),
                                                           commands::CoreHandles{nullptr, nullptr, runtime->get()});
  app::StartupState state;
  state.runtime = runtime->get();
  state.args = {"zanvel"};
  const auto steps = steps_with_extensions(model.base());
  selftest::WindowedTest test;
  test.name = "chat window extension";
  test.invoke = commands::invoke_handler(dispatcher);
  test.setup = [&](shell::Shell& shell, const selftest::StartBody&) -> std::expected<void, std::string> {
    dispatcher->attach_app(shell);
    state.shell = &shell;
    return app::run_steps(state, steps);
  };
  test.body = [&](const selftest::AppHandle& app) { return tool_loop_runs_the_extension(app, model); };
  const bool passed = selftest::run_windowed(std::move(test));
  std::fflush(nullptr);
  std::_Exit(passed ? 0 : 1);
}

TEST(ChatWindowExtension, AModelsCallOfAnExtensionToolRunsInTheExtensionAndTheAnswerShows) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X11 display";
  util::testing::expect_in_fresh_process([]() -> bool { run_app(); });
}

}  // namespace
}  // namespace zanvel::chat_window
