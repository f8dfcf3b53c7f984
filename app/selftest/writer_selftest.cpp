#include "app/selftest/writer_selftest.h"

#include <iostream>
#include <optional>
#include <thread>

#include "app/commands/dispatch.h"
#include "app/selftest/launcher.h"
#include "app/selftest/writer_app.h"
#include "app/selftest/writer_shots.h"
#include "app/startup/platform_ports.h"
#include "app/writer_bridge/bridge.h"
#include "app/writer_overlay/overlay.h"
#include "core/runtime/runtime.h"
#include "core/writer/selftest.h"
#include "core/writer/window_fixture.h"

namespace zanvel::selftest::writer_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kEditBarPause = 2000ms;
constexpr auto kReplyPause = 1200ms;

// The folder after "--shot-dir"; none without one or when nothing follows it.
std::optional<fs::path> shot_folder(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--shot-dir") return fs::path(args[i + 1]);
  }
  return std::nullopt;
}

void publish(const AppHandle& app, writer::WriterViewState state) {
  app.post([state = std::move(state)](shell::Shell& shell) { writer_overlay::store_state(shell, state); });
}

// The edit bar over a draft in the fixture, then the face speaking by a written reply.
bool take_shots(const AppHandle& app, desktop::ScreenPort& screen, writer::WindowWriterFixture& fixture,
                const std::optional<desktop::Rect>& view, const fs::path& folder) {
  auto displays = screen.list_displays();
  if (!displays || displays->empty()) {
    std::cerr << "writer shots: no display" << std::endl;
    return false;
  }
  const desktop::PlatformDisplay& first = displays->front();
  const desktop::Rect rect = writer_shots::view_or_fallback(view, first.rect);
  (void)fixture.focus(std::string(writer_shots::kEditBarDraft), writer_shots::kEditBarDraft.size(), 0);
  publish(app, writer_shots::edit_bar_state(rect));
  std::this_thread::sleep_for(kEditBarPause);
  if (!writer_shots::capture_shot(screen, first.id, folder / writer_shots::kEditBarShot)) return false;
  (void)fixture.focus(std::string(writer_shots::kWrittenReply), writer_shots::kWrittenReply.size(), 0);
  publish(app, writer_shots::written_reply_state(rect));
  std::this_thread::sleep_for(kReplyPause);
  return writer_shots::capture_shot(screen, first.id, folder / writer_shots::kWrittenReplyShot);
}

// Asks the shell to close the bar and the face; the thread does not wait for it.
void close_writer_windows(const AppHandle& app) {
  app.post([](shell::Shell& shell) {
    for (const char* label : {"writer", "field-face"}) {
      if (auto window = shell.window(label)) (void)window->close();
    }
  });
}

bool run_with_fixture(const AppHandle& app, const SelftestContext& context, const std::optional<fs::path>& shots) {
  auto ports = app::platform_ports();
  if (!ports || !ports->field || !ports->screen) {
    diagnostic("writer", "platform unavailable: the X display cannot be reached");
    return false;
  }
  auto program = writer::fixture_program_beside_self();
  if (!program) {
    diagnostic("writer", "spawn writer fixture: " + program.error());
    return false;
  }
  auto fixture = writer::WindowWriterFixture::open(ports->field, *program);
  if (!fixture) {
    diagnostic("writer", fixture.error());
    return false;
  }
  const bool passed = context.runtime->block_on(writer::selftest::run_live(context, *fixture));
  const auto view = (*fixture)->view_rect();
  const bool shot = !shots || take_shots(app, *ports->screen, **fixture, view, *shots);
  (*fixture)->close();
  close_writer_windows(app);
  return passed && shot;
}

}  // namespace

boost::asio::awaitable<bool> run(SelftestContext context) {
  auto table = std::make_shared<commands::CommandTable>();
  writer_bridge::add_writer_commands(*table);
  auto dispatcher = std::make_shared<commands::Dispatcher>(table, commands::CoreHandles{.runtime = context.runtime});
  const auto shots = shot_folder(context.args);
  WindowedTest test;
  test.name = "writer";
  test.invoke = commands::invoke_handler(dispatcher);
  test.setup = [dispatcher, context](shell::Shell& shell, const StartBody&) -> std::expected<void, std::string> {
    dispatcher->attach_app(shell);
    return writer_app::setup(shell, *context.runtime, context.home, context.settings);
  };
  test.body = [context, shots](const AppHandle& app) { return run_with_fixture(app, context, shots); };
  co_return run_windowed(std::move(test));
}

}  // namespace zanvel::selftest::writer_test
