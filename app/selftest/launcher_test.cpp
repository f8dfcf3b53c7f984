// The windowed launcher frame and the fixture windows, each run in a child process of this test
// program (the event loop runs once a process): the body's result becomes the launcher's, the
// body starts once, a failing setup hook ends the process with 101, and a body drives boxes,
// overlays and the fixture page through the main thread and checks their pixels.
#include "app/selftest/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "app/selftest/fixture.h"
#include "app/selftest/shots.h"
#include "app/selftest/window.h"
#include "app/selftest/main_thread_task.h"
#include "app/shell/main_loop.h"
#include "app/windows/windows.h"
#include "core/util/test_scratch.h"

extern char** environ;

namespace zanvel::selftest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kScenarioVariable = "ZANVEL_LAUNCHER_SCENARIO";

struct ChildRun {
  int exit_code = -1;  // -1: killed after the time limit
  std::string report;  // what the child wrote into report.txt of its home
  std::string err;
};

std::string read_all(const fs::path& path) { return util::testing::file_text(path); }

// Runs this program's child test with `scenario` in a scratch ZANVEL_HOME, for at most 90 s.
ChildRun run_child(const std::string& scenario) {
  const util::testing::ScratchDir scratch;
  const fs::path& home = scratch.path();
  std::vector<std::string> env_text = {std::string(kScenarioVariable) + "=" + scenario,
                                       "ZANVEL_HOME=" + home.string(), "HOME=" + home.string()};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    if (!text.starts_with("ZANVEL_HOME=") && !text.starts_with("HOME=") && !text.starts_with(kScenarioVariable)) {
      env_text.emplace_back(text);
    }
  }
  std::vector<char*> env;
  for (auto& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=LauncherChild.Run";
  char* argv[] = {self.data(), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string out_path = (home / "out.txt").string();
  std::string err_path = (home / "err.txt").string();
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  if (spawned != 0) return run;
  auto deadline = std::chrono::steady_clock::now() + 90s;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.report = read_all(home / "report.txt");
  run.err = read_all(err_path);
  return run;
}

bool has_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// The child's report goes to report.txt of its home, then it ends without tearing GTK down.
[[noreturn]] void finish_child(bool result, const std::string& report) {
  std::ofstream(fs::path(std::getenv("ZANVEL_HOME")) / "report.txt")
      << "launcher gave " << (result ? "true" : "false") << "\n" << report;
  std::fflush(nullptr);
  std::_Exit(0);
}

// Scenario "once": the setup hook and Ready both start the body; it runs once and passes.
void scenario_once() {
  auto bodies = std::make_shared<std::atomic<int>>(0);
  auto ready_events = std::make_shared<std::atomic<int>>(0);
  WindowedTest test;
  test.name = "frame";
  test.setup = [](shell::Shell&, const StartBody& start) -> std::expected<void, std::string> {
    start();
    start();
    return {};
  };
  test.on_event = [ready_events](const AppHandle&, RunEvent event) {
    if (event == RunEvent::Ready) ++*ready_events;
  };
  test.body = [bodies](const AppHandle& app) {
    ++*bodies;
    // A task on the main thread sees the app's shell.
    auto labels = on_main_thread<std::size_t>(app, "schedule", "receive",
                                              [](shell::Shell& shell) -> TaskReply<std::size_t> { return shell.labels().size(); });
    return labels && *labels == 0;
  };
  bool result = run_windowed(std::move(test));
  finish_child(result, fmt::format("bodies {}\nready events {}\n", bodies->load(), ready_events->load()));
}

void scenario_fails() {
  WindowedTest test;
  test.name = "frame";
  test.body_start = BodyStart::BySetupHook;
  test.setup = [](shell::Shell&, const StartBody& start) -> std::expected<void, std::string> {
    start();
    return {};
  };
  test.body = [](const AppHandle&) { return false; };
  finish_child(run_windowed(std::move(test)), "");
}

// The loop ends before the body stores anything: the run fails.
void scenario_loop_ends_first() {
  WindowedTest test;
  test.name = "frame";
  test.on_event = [](const AppHandle&, RunEvent) { shell::exit_event_loop(0); };
  // The child process ends long before this body would store its pass.
  test.body = [](const AppHandle&) {
    std::this_thread::sleep_for(20s);
    return true;
  };
  bool result = run_windowed(std::move(test));
  finish_child(result, "");
}

void scenario_setup_error() {
  WindowedTest test;
  test.name = "frame";
  test.setup = [](shell::Shell&, const StartBody&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("no state to register"));
  };
  test.body = [](const AppHandle&) { return true; };
  finish_child(run_windowed(std::move(test)), "");
}

// Polls captures of `window` for up to 15 s until every pixel is `rgb`; gives the last problem.
std::string wait_for_colour(const AppHandle& app, const std::shared_ptr<shell::Window>& window,
                            std::array<std::uint8_t, 3> rgb, std::uint32_t width, std::uint32_t height) {
  std::string problem = "no capture";
  auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto image = shots::capture_window(app, window);
    if (!image) {
      problem = image.error();
    } else if (image->width != width || image->height != height) {
      problem = fmt::format("capture is {} x {}", image->width, image->height);
    } else {
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
        if (image->rgba[i] != rgb[0] || image->rgba[i + 1] != rgb[1] || image->rgba[i + 2] != rgb[2]) ++wrong;
      }
      if (wrong == 0) return "";
      problem = fmt::format("{} pixels of another colour, first {} {} {}", wrong, image->rgba[0], image->rgba[1],
                            image->rgba[2]);
    }
    std::this_thread::sleep_for(50ms);
  }
  return problem;
}

bool check(std::vector<std::string>& problems, bool holds, std::string what) {
  if (!holds) problems.push_back(std::move(what));
  return holds;
}

// The paths the box scheme was asked for; the handler runs on the main thread, the body on its own.
struct BoxRequests {
  std::mutex mutex;
  std::vector<std::string> paths;
};

// Scenario "fixtures": a cyan box, a box whose address carries a query, an overlay reopened by
// label, the fixture page, closing.
void scenario_fixtures() {
  auto counters = std::make_shared<fixture::FixtureCounters>();
  auto problems = std::make_shared<std::vector<std::string>>();
  auto requests = std::make_shared<BoxRequests>();
  auto box_handler = [requests](std::string_view path) -> std::expected<shell::SchemeResponse, shell::ShellError> {
    std::lock_guard lock(requests->mutex);
    requests->paths.emplace_back(path);
    return boxes::handle_request(path);
  };
  WindowedTest test;
  test.name = "fixtures";
  test.schemes = {{std::string(window::kBoxScheme), box_handler},
                  {std::string(fixture::kFixtureScheme), fixture::scheme_handler(counters)}};
  test.body = [counters, problems, requests](const AppHandle& app) {
    auto& out = *problems;
    window::BoxSpec spec{"screen-content", "Zanvel Screen Content", "00ffff", 80, 120, 200, 150, true, true};
    auto box = window::open_box(app, spec);
    if (!check(out, box.has_value(), "open box: " + (box ? "" : box.error()))) return false;
    std::string colour = wait_for_colour(app, *box, {0, 255, 255}, 200, 150);
    check(out, colour.empty(), "box colour: " + colour);

    // Five digits before the query: the page is the dark default (the query would have made it
    // b0a0bc), painted over a window background of 10 10 0a.
    window::BoxSpec queried{"query-box", "Zanvel Query Box", "box/0a0b?c=ffffff", 300, 120, 80, 60, true, true};
    auto query_box = window::open_box(app, queried);
    if (check(out, query_box.has_value(), "open query box: " + (query_box ? "" : query_box.error()))) {
      std::string dark = wait_for_colour(app, *query_box, {0x10, 0x14, 0x1f}, 80, 60);
      check(out, dark.empty(), "query box colour: " + dark);
      std::vector<std::string> paths;
      {
        std::lock_guard lock(requests->mutex);
        paths = requests->paths;
      }
      check(out, std::ranges::count(paths, "/box/0a0b") >= 1 && std::ranges::none_of(paths, [](const std::string& path) {
              return path.find('?') != std::string::npos;
            }), fmt::format("box paths asked: {}", fmt::join(paths, " ")));
      window::close_window(app, *query_box);
    }
    auto metrics = window::window_metrics(app, *box);
    if (check(out, metrics.has_value(), "box metrics: " + (metrics ? "" : metrics.error()))) {
      check(out, metrics->width == 200 && metrics->height == 150,
            fmt::format("box size {} x {}", metrics->width, metrics->height));
      check(out, metrics->scale == 1.0, fmt::format("box scale {}", metrics->scale));
    }
    auto taken = window::open_box(app, spec);
    check(out, !taken && taken.error().starts_with("build box 'screen-content': "),
          "second box of one label: " + (taken ? std::string("opened") : taken.error()));

    window::OverlaySpec overlay{"lasso", "Zanvel Lasso", "index.html?view=lasso", 400, 300, 120, 90};
    auto first = window::open_overlay(app, overlay);
    if (check(out, first.has_value(), "open overlay: " + (first ? "" : first.error()))) {
      window::OverlaySpec moved = overlay;
      moved.x = 10;
      moved.width = 300;
      auto again = window::open_overlay(app, moved);
      check(out, again && *again == *first, "the overlay of a taken label is the same window");
      auto overlay_metrics = window::window_metrics(app, *first);
      check(out, overlay_metrics && overlay_metrics->width == 120 && overlay_metrics->height == 90,
            "the reopened overlay kept its size");
      window::close_window(app, *first);
    }

    auto page = on_main_thread<std::shared_ptr<shell::Window>>(
        app, "schedule fixture", "receive fixture", [counters](shell::Shell& shell) -> TaskReply<std::shared_ptr<shell::Window>> {
          auto settings = windows::overlay_fixture_settings("fixture://localhost/", {300, 400, 160, 100}, 1.0);
          settings.on_page_load = fixture::page_load_counter(counters);
          auto window = shell.create_window(std::move(settings));
          if (!window) return std::unexpected(window.error().message);
          return *window;
        });
    if (check(out, page.has_value(), "fixture window: " + (page ? "" : page.error()))) {
      // The page may report ready and paint before WebKit reports its load finished.
      const auto settled = [&] { return counters->ready.load() && counters->page_finished.load() >= 1; };
      auto deadline = std::chrono::steady_clock::now() + 15s;
      while (!settled() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
      check(out, counters->ready.load(), "the fixture page never reported ready");
      std::string magenta = wait_for_colour(app, *page, {255, 0, 255}, 160, 100);
      check(out, magenta.empty(), "fixture colour: " + magenta);
      check(out, counters->html.load() >= 1 && counters->page_started.load() >= 1 &&
                     counters->page_finished.load() >= 1,
            fmt::format("fixture counts html {} started {} finished {}", counters->html.load(),
                        counters->page_started.load(), counters->page_finished.load()));
    }

    window::close_boxes(app, *box);
    window::close_boxes(app, *box);  // already closed: returns, reports nothing
    auto closed = on_main_thread<bool>(app, "schedule", "receive",
                                       [box = *box](shell::Shell& shell) -> TaskReply<bool> {
                                         return box->is_closed() && shell.window("screen-content") == nullptr;
                                       });
    check(out, closed && *closed, "the box is gone after close_boxes");
    return out.empty();
  };
  bool result = run_windowed(std::move(test));
  std::string report;
  for (const auto& problem : *problems) report += "problem: " + problem + "\n";
  finish_child(result, report);
}

TEST(LauncherChild, Run) {
  const char* scenario = std::getenv(kScenarioVariable);
  if (scenario == nullptr) GTEST_SKIP() << "runs only as the child of a launcher test";
  std::string name = scenario;
  if (name == "once") scenario_once();
  if (name == "fails") scenario_fails();
  if (name == "setup-error") scenario_setup_error();
  if (name == "loop-ends-first") scenario_loop_ends_first();
  if (name == "fixtures") scenario_fixtures();
  FAIL() << "unknown scenario " << name;
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_display()) GTEST_SKIP() << "no X11 display";
  }
};

TEST_F(LauncherTest, TheBodyRunsOnceAndItsResultIsTheLaunchers) {
  ChildRun once = run_child("once");
  EXPECT_EQ(once.exit_code, 0) << once.err;
  EXPECT_EQ(once.report, "launcher gave true\nbodies 1\nready events 1\n") << once.err;

  ChildRun fails = run_child("fails");
  EXPECT_EQ(fails.exit_code, 0) << fails.err;
  EXPECT_EQ(fails.report, "launcher gave false\n") << fails.err;

  ChildRun unwritten = run_child("loop-ends-first");
  EXPECT_EQ(unwritten.exit_code, 0) << unwritten.err;
  EXPECT_EQ(unwritten.report, "launcher gave false\n") << unwritten.err;
}

TEST_F(LauncherTest, AFailingSetupHookEndsTheProcessWith101) {
  ChildRun run = run_child("setup-error");
  EXPECT_EQ(run.exit_code, kFatalExitCode);
  EXPECT_EQ(run.report, "");
  EXPECT_NE(run.err.find("frame: setup hook failed: no state to register\n"), std::string::npos) << run.err;
}

TEST_F(LauncherTest, FixtureWindowsShowTheirPixels) {
  ChildRun run = run_child("fixtures");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.report, "launcher gave true\n") << run.err;
}

}  // namespace
}  // namespace zanvel::selftest
