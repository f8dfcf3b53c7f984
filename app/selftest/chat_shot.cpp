#include "app/selftest/chat_shot.h"

#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

#include "app/chat_commands/commands.h"
#include "app/chat_window/chat_window.h"
#include "app/commands/dispatch.h"
#include "app/island/drop_listeners.h"
#include "app/island/island_command.h"
#include "app/island/island_window.h"
#include "app/island/live_state.h"
#include "app/selftest/chat_shot_chat.h"
#include "app/selftest/launcher.h"
#include "app/selftest/main_thread_task.h"
#include "app/selftest/page_texts.h"
#include "app/selftest/picture_content.h"
#include "app/selftest/shots.h"
#include "app/selftest/window.h"
#include "app/startup/platform_ports.h"
#include "app/startup/startup.h"
#include "core/account/open_account.h"
#include "core/provider/load.h"
#include "core/secrets/secret_store.h"

namespace zanvel::selftest::chat_shot {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Step = std::expected<void, std::string>;

constexpr std::string_view kName = "chat-shot";
constexpr auto kDropSettle = 1400ms;
constexpr auto kChatWindowSettle = 2500ms;
constexpr auto kIslandCloseSettle = 500ms;

struct SetupInputs {
  fs::path home;
  std::vector<chat::ChatLine> lines;
  std::shared_ptr<settings::SettingsStore> settings;
  runtime::Runtime* runtime = nullptr;
};

// Opens or focuses the chat window on the main thread; a refused post is dropped.
void open_chat_window(const AppHandle& app) {
  (void)app.post([](shell::Shell& shell) { chat_window::open(shell); });
}

std::expected<desktop::CapturedFrame, std::string> capture(desktop::ScreenPort& screen, std::uint32_t display,
                                                           std::string_view what) {
  auto frame = screen.capture_with_own_windows({display, false, true});
  if (!frame) return std::unexpected(std::string(what) + " capture failed: " + frame.error().message());
  return std::move(*frame);
}

// Shows the seeded transcript in the island's open composer.
Step show_drop_chat(const AppHandle& app) {
  if (auto island = window::open_island(app); !island) return std::unexpected(island.error());
  if (auto rects = window::wait_for_hit_rects(app); !rects) return std::unexpected(rects.error());
  if (auto live = app.state<island::LiveAppState>()) {
    (void)app.post([state = live->snapshot()](shell::Shell& shell) { island::emit_app_state(shell, state); });
  }
  (void)app.post([](shell::Shell& shell) {
    island::send_island_command(shell, island::OpenCompose{.focus = false, .for_prompt = false});
  });
  std::this_thread::sleep_for(kDropSettle);
  return {};
}

std::shared_ptr<shell::Window> window_labelled(const AppHandle& app, std::string label) {
  auto found = on_main_thread<std::shared_ptr<shell::Window>>(
      app, "schedule window lookup", "receive window",
      [label](shell::Shell& shell) -> TaskReply<std::shared_ptr<shell::Window>> { return shell.window(label); });
  return found ? *found : nullptr;
}

// Whether the bubbles that `selector` finds in the window `label` carry every seeded line.
Step bubbles_carry(const AppHandle& app, const std::string& label, std::string_view selector,
                   const std::vector<chat::ChatLine>& lines) {
  auto window = window_labelled(app, label);
  if (!window) return std::unexpected("no " + label + " window");
  auto texts = element_texts(app, window, selector);
  if (!texts) return std::unexpected(label + ": " + texts.error());
  std::vector<std::string> seeded;
  for (const chat::ChatLine& line : lines) seeded.push_back(line.text);
  if (auto missing = first_missing(seeded, *texts)) {
    return std::unexpected(label + " bubbles do not carry the saved line \"" + *missing + "\"");
  }
  return {};
}

Step write_drop_chat(desktop::ScreenPort& screen, std::uint32_t display, const fs::path& out) {
  auto frame = capture(screen, display, "drop");
  if (!frame) return std::unexpected(frame.error());
  const CropRect r = drop_chat_rect(frame->pixel_width, frame->pixel_height);
  const auto cut = shots::crop_rgba(frame->pixels, frame->pixel_width, frame->pixel_height, r.x, r.y, r.width, r.height);
  if (auto written = shots::write_png(out / "drop-chat.png", cut.width, cut.height, cut.rgba); !written) return written;
  if (!shots::shows_content(cut)) return std::unexpected(std::string("drop-chat.png shows nothing"));
  return {};
}

Step write_chat_window(const AppHandle& app, desktop::ScreenPort& screen, std::uint32_t display, const fs::path& out,
                       const std::vector<chat::ChatLine>& lines) {
  open_chat_window(app);
  std::this_thread::sleep_for(kChatWindowSettle);
  if (auto island = window_labelled(app, std::string(island::kIslandLabel))) window::close_window(app, island);
  std::this_thread::sleep_for(kIslandCloseSettle);
  auto frame = capture(screen, display, "chat window");
  if (!frame) return std::unexpected(frame.error());
  if (auto written = shots::write_png(out / "chat-window.png", frame->pixel_width, frame->pixel_height, frame->pixels);
      !written) {
    return written;
  }
  const shots::RgbaImage shown{frame->pixel_width, frame->pixel_height,
                               std::vector<std::uint8_t>(frame->pixels.begin(), frame->pixels.end())};
  if (!shots::shows_content(shown)) {
    return std::unexpected(std::string("chat-window.png shows nothing"));
  }
  const Step carried = bubbles_carry(app, "chat", ".chat-bubble", lines);
  if (auto chat = window_labelled(app, "chat")) window::close_window(app, chat);
  return carried;
}

Step shoot(const AppHandle& app, const fs::path& out, const std::vector<chat::ChatLine>& lines) {
  auto ports = app::platform_ports();
  if (!ports) return std::unexpected("platform unavailable: no X display answers");
  auto displays = ports->screen->list_displays();
  if (!displays) return std::unexpected("enumerate displays failed");
  if (displays->empty()) return std::unexpected("no display");
  const std::uint32_t display = displays->front().id;
  if (auto shown = show_drop_chat(app); !shown) return shown;
  if (auto drop = write_drop_chat(*ports->screen, display, out); !drop) return drop;
  if (auto carried = bubbles_carry(app, std::string(island::kIslandLabel), ".drop-bubble", lines); !carried) {
    return carried;
  }
  return write_chat_window(app, *ports->screen, display, out, lines);
}

bool body(const AppHandle& app, const fs::path& out, const std::vector<chat::ChatLine>& lines) {
  const Step outcome = shoot(app, out, lines);
  if (!outcome) diagnostic(std::string(kName), outcome.error());
  return outcome.has_value();
}

Step setup(shell::Shell& shell, SetupInputs inputs, const StartBody& start_body) {
  auto account = account::open_account(inputs.home, inputs.settings, inputs.runtime->executor(), account::TestMode::On);
  if (!account) return std::unexpected(account.error().message());
  auto initial = island::load_face_preferences(*inputs.settings);
  initial.chat = std::move(inputs.lines);
  auto provider = provider::settings::load(
      inputs.home, {.executor = inputs.runtime->executor(),
                    .account = *account,
                    .secrets = secrets::SecretStore::open(inputs.home, secrets::StoreMode::Selftest)});
  if (!provider) return std::unexpected(provider.error());
  shell.states().manage(std::move(*provider));
  app::ChatStateInputs chat_inputs{.home = inputs.home, .settings = inputs.settings, .provider = shell.states().get<provider::Provider>()};
  if (auto built = app::build_chat_state(shell, *inputs.runtime, std::move(chat_inputs)); !built) return built;
  shell.states().manage(std::make_shared<app::HomeFolder>(app::HomeFolder{inputs.home}));
  shell.states().manage(inputs.settings);
  shell.states().manage(std::move(*account));
  island::manage_live_state(shell, island::LiveAppState::for_shell(shell, std::move(initial)));
  island::register_drop_listeners(shell);
  start_body();
  return {};
}

// The chat commands, and "set_interactive" recorded as the island window's hit rectangles.
shell::InvokeHandler invoke_handler(const std::shared_ptr<commands::Dispatcher>& dispatcher) {
  return [dispatcher](shell::InvokeRequest request, shell::InvokeReply reply) {
    commands::Reply send = [reply](commands::CommandResult result) mutable { reply.send(std::move(result)); };
    const std::string name = request.command;
    const bool handled = name == "set_interactive" ? dispatcher->handle(std::move(request), send)
                                                   : chat_commands::invoke_chat_commands(*dispatcher, std::move(request), send);
    if (!handled) reply.send(std::unexpected(commands::not_found_error(name)));
  };
}

// Asynchronous chat commands (the chat store's loading among them) run on `runtime`.
std::shared_ptr<commands::Dispatcher> chat_dispatcher(runtime::Runtime& runtime) {
  auto table = std::make_shared<commands::CommandTable>();
  chat_commands::add_chat_commands(*table);
  island::add_set_interactive(*table);
  return std::make_shared<commands::Dispatcher>(table, commands::CoreHandles{nullptr, nullptr, &runtime});
}

}  // namespace

boost::asio::awaitable<bool> run(SelftestContext context) {
  const fs::path out = shots::output_folder(context);
  auto lines = saved_chat_lines(context.home / "chats");
  if (!lines) {
    std::cerr << "chat-shot: no saved chat in ZANVEL_HOME/chats to screenshot\n";
    co_return false;
  }
  auto dispatcher = chat_dispatcher(*context.runtime);
  const std::vector<chat::ChatLine> seeded = *lines;
  SetupInputs inputs{context.home, std::move(*lines), context.settings, context.runtime};
  WindowedTest test;
  test.name = std::string(kName);
  test.invoke = invoke_handler(dispatcher);
  test.body_start = BodyStart::BySetupHook;
  test.setup = [dispatcher, inputs = std::move(inputs)](shell::Shell& shell, const StartBody& start_body) mutable -> Step {
    dispatcher->attach_app(shell);
    return setup(shell, std::move(inputs), start_body);
  };
  test.body = [out, seeded](const AppHandle& app) { return body(app, out, seeded); };
  co_return run_windowed(std::move(test));
}

}  // namespace zanvel::selftest::chat_shot
