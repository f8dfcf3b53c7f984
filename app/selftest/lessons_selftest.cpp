#include "app/selftest/lessons_selftest.h"

#include <chrono>
#include <filesystem>
#include <iostream>

#include <fmt/format.h>

#include "app/ink_overlay/ink_overlay.h"
#include "app/selftest/launcher.h"
#include "app/selftest/lessons_verify.h"
#include "app/selftest/main_thread_task.h"
#include "app/selftest/shots.h"
#include "app/selftest/window.h"
#include "app/startup/platform_ports.h"
#include "core/agent/selftest/scenario_doubles.h"
#include "core/runtime/timer.h"
#include "core/screen/lessons/lesson_files.h"
#include "core/util/read_file.h"

namespace zanvel::selftest::lessons {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kReadyWait = 20s;
constexpr auto kFirstSettle = 350ms;

void say(const std::string& line) { std::cerr << "lessons: " << line << "\n" << std::flush; }

struct Stage {
  AppHandle app;
  fs::path shots;
  fs::path lessons;
  runtime::Runtime& runtime;
};

void close_ink_window(const AppHandle& app) {
  auto window = on_main_thread<std::shared_ptr<shell::Window>>(
      app, "schedule ink window", "receive ink window",
      [](shell::Shell& shell) -> TaskReply<std::shared_ptr<shell::Window>> {
        auto found = shell.window(ink_overlay::kInkLabel);
        if (!found) return std::unexpected(std::string("no ink window"));
        return found;
      });
  if (window) window::close_window(app, *window);
}

// Baseline, first lesson and replay, then the cube.
boost::asio::awaitable<bool> run(const Stage& stage, std::shared_ptr<desktop::ScreenPort> port,
                                 std::shared_ptr<ink_overlay::WindowInkSink> sink) {
  auto screen = std::make_shared<screen::ScreenService>(port, nullptr);
  const auto context = agent::selftest::make_tool_ctx(stage.lessons, std::move(screen), sink,
                                                      std::make_shared<screen::lessons::Scripted3DModel>(),
                                                      stage.runtime);
  const fs::path baseline_shot = stage.shots / "lesson-baseline.png";
  co_await runtime::sleep_for(kFirstSettle);
  if (!co_await sink->capture_png(baseline_shot.string())) {
    say("baseline snapshot failed");
    co_return false;
  }
  auto read = util::read_whole_file(baseline_shot);
  const screen::Bytes baseline = read ? screen::Bytes(read->begin(), read->end()) : screen::Bytes{};
  const std::size_t count = screen::lessons::list_lessons(stage.lessons).size();
  auto first = co_await lessons_verify::verify(context, *sink, baseline, stage.shots / "lesson-first.png",
                                               stage.shots / "lesson-replay.png", count);
  if (!first) co_return false;
  co_return co_await lessons_verify::check_3d(context, *sink, baseline, stage.shots / "lesson-3d.png", count);
}

// The backdrop and the ink overlay over the first display, the body, then the windows closed.
boost::asio::awaitable<bool> open_ink_overlay(const Stage& stage) {
  auto ports = app::platform_ports();
  if (!ports) {
    say("platform unavailable: no X display");
    co_return false;
  }
  auto displays = ports->screen->list_displays();
  if (!displays) {
    say("display enumeration failed");
    co_return false;
  }
  if (displays->empty()) {
    say("no display");
    co_return false;
  }
  const screen::DisplayInfo display = screen::describe_displays(*displays).front();
  const desktop::Rect& r = display.rect;
  auto backdrop = window::open_box(
      stage.app, {"lessons-backdrop", "Zanvel Lessons Backdrop", "101522", r.x, r.y, r.width, r.height, false, true});
  if (!backdrop) {
    say("failed to open backdrop: " + backdrop.error());
    co_return false;
  }
  const auto started = std::chrono::steady_clock::now();
  auto sink = ink_overlay::open(stage.app, display, ports->screen, stage.runtime);
  if (!sink) {
    say("open ink overlay failed: " + sink.error());
    window::close_boxes(stage.app, *backdrop);
    co_return false;
  }
  const bool ready = co_await ink_overlay::wait_ready(**sink, kReadyWait);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  say(fmt::format("prewarm ready={} in {} ms", ready, waited.count()));
  bool passed = false;
  if (ready) {
    passed = co_await run(stage, ports->screen, *sink);
    (*sink)->clear();
  }
  sink->reset();
  close_ink_window(stage.app);
  window::close_boxes(stage.app, *backdrop);
  co_return passed;
}

bool run_thread(const AppHandle& app, const fs::path& shots, const fs::path& lessons) {
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  if (!runtime) {
    say("the test's async runtime failed to start");
    return false;
  }
  const Stage stage{app, shots, lessons, **runtime};
  return (*runtime)->block_on(open_ink_overlay(stage));
}

}  // namespace

boost::asio::awaitable<bool> start(SelftestContext context) {
  const fs::path shots = shots::folder_past_overrides(context);
  const fs::path lessons = context.home / "lessons";
  WindowedTest test;
  test.name = "lessons";
  test.schemes = {window::box_scheme()};
  test.body = [shots, lessons](const AppHandle& app) { return run_thread(app, shots, lessons); };
  co_return run_windowed(std::move(test));
}

}  // namespace zanvel::selftest::lessons
