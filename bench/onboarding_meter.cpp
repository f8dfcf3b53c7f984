// How fast the onboarding's microphone meter follows the voice: from a 40 ms chunk completed on
// the simulated audio host (virtual time, 10 ms buffers, a voice on the microphone: the bench
// advances the host by one chunk) through the audio thread's level, the voice bridge's
// microphone check and the "onboarding-state" emit, to the page's "onboarding-ready" once the
// window has painted it. One chunk is in flight at a time, so that each report answers its own
// chunk. Beside it, the floors of any page report: a bare WebKitGTK view's evaluate that answers
// after two animation frames, and a bare transparent window's page change (its stamp, told by an
// evaluate) until the window's own pixels show it, once on a page at rest between changes and once
// on a page that, like the meter, eases a bar's height over 80 ms with every change. Goals: the
// median at most that eased floor's median in the same run (the meter's bars ease as long, so its
// page never rests between chunks and each change reaches the window a frame later than on a page
// at rest), and the 99th percentile at most 1.5 chunks (40 ms). Exits 1 when a goal is missed.
// Run under a display: scripts/with-display.sh build/bench/onboarding_meter [chunks]
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "app/commands/dispatch.h"
#include "app/context/context.h"
#include "app/onboarding/bridge.h"
#include "app/onboarding/commands.h"
#include "app/onboarding/launch.h"
#include "app/onboarding/ready.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "app/voice_bridge/voice_bridge.h"
#include "app/windows/windows.h"
#include "audio/device/devices.h"
#include "audio/simulated/simulated_host.h"
#include "bench/verdict.h"
#include "bench/webkit_page.h"
#include "core/agent/system_audio.h"
#include "core/runtime/task.h"

// GTK and WebKit last: their X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

using namespace std::chrono_literals;
using namespace zanvel;
using Clock = std::chrono::steady_clock;

constexpr double kChunkMs = 40.0;
constexpr std::string_view kBareScheme = "meterbare";
constexpr int kBareTrips = 200;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
  return values[std::min(at, values.size() - 1)];
}

// How many levels the audio thread has sent, as a worker sees them.
struct LevelCount {
  std::atomic<int> seen{0};
};

std::shared_ptr<audio::SimulatedHost> make_host() {
  auto host = std::make_shared<audio::SimulatedHost>(10ms);
  auto microphone = host->add_device({"mic", audio::DataFlow::Capture, {48'000, 2, audio::SampleFormat::F32}, {}, {}, {}, {}});
  auto speaker = host->add_device({"speaker", audio::DataFlow::Render, {48'000, 2, audio::SampleFormat::F32}, {}, {}, {}, {}});
  host->set_default_input(microphone);
  host->set_default_output(speaker);
  // A voice that swells and fades, so that every chunk has a level of its own.
  std::vector<float> voice(16'000 * 120);
  for (std::size_t n = 0; n < voice.size(); ++n) {
    const double t = static_cast<double>(n) / 16'000;
    voice[n] = static_cast<float>(0.3 * (0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t)) * std::sin(2 * M_PI * 220 * t));
  }
  host->set_near_end(std::move(voice), 16'000, 0ns);
  return host;
}

agent::DeviceOpener opener_over(std::shared_ptr<audio::SimulatedHost> host) {
  // The meter only monitors: every open needs the microphone.
  return [host](agent::DeviceNeed) -> std::expected<std::unique_ptr<audio::device::AudioDevices>, audio::AudioError> {
    auto selection = audio::device::default_selection(*host);
    if (!selection) return std::unexpected(selection.error());
    return audio::device::open_devices(host, *selection);
  };
}

// Counts the levels the audio thread sends.
boost::asio::awaitable<void> count_levels(runtime::WatchReceiver<float> levels, std::shared_ptr<LevelCount> count) {
  for (;;) {
    auto changed = co_await levels.changed();
    if (!changed) co_return;
    (void)levels.borrow_and_update();
    ++count->seen;
  }
}

// A bare view in the same web context: evaluate to an answer after two animation frames, one
// trip each chunk's time.
std::vector<double> bare_trips(shell::Shell& app, const std::string& url) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 556, 566);
  GtkWidget* view = webkit_web_view_new_with_context(app.web_context());
  gtk_container_add(GTK_CONTAINER(window), view);
  bool loaded = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                   }), &loaded);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window);
  shell::testing::pump_until([&] { return loaded; }, 30s);
  shell::testing::pump_for(500ms);
  struct Trip {
    bool done = false;
  };
  constexpr const char* kTwoFrames =
      "return await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(1))));";
  std::vector<double> trips;
  for (int i = 0; i < kBareTrips; ++i) {
    Trip trip;
    const auto start = Clock::now();
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(view), kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value != nullptr) g_object_unref(value);
          g_clear_error(&error);
          static_cast<Trip*>(data)->done = true;
        },
        &trip);
    if (!shell::testing::pump_until([&] { return trip.done; }, 5s)) break;
    trips.push_back(ms_between(start, Clock::now()));
    // One trip a chunk, as the meter's reports come.
    const auto next = start + std::chrono::milliseconds(static_cast<int>(kChunkMs));
    shell::testing::pump_until([&] { return Clock::now() >= next; }, 100ms);
  }
  gtk_widget_destroy(window);
  shell::testing::pump_for(100ms);
  return trips;
}

// A transparent page that draws the onboarding's ready stamp when told, and beside it, when told,
// changes a bar's height eased out over 80 ms as the meter's bars do.
shell::SchemeHandler stamp_page() {
  return [](std::string_view) -> std::expected<shell::SchemeResponse, shell::ShellError> {
    return shell::SchemeResponse{
        "text/html",
        "<!doctype html><html><head><style>html,body{margin:0;background:transparent}"
        "#s{position:fixed;left:0;top:0;display:flex;height:1px}#s span{width:1px;height:1px}"
        "#b{margin:100px;width:5px;height:10px;border-radius:3px;background:#fff;"
        "transition:height 80ms ease-out}</style></head>"
        "<body><div id=\"s\"><span></span><span></span><span></span><span></span><span></span></div>"
        "<div id=\"b\"></div><script>"
        "function stamp(k){document.querySelectorAll('#s span').forEach((e,i)=>{"
        "e.style.background=(k>>i)&1?'rgba(0,0,0,'+(12/255)+')':'transparent';});}"
        "function stampAndEase(k){stamp(k);document.getElementById('b').style.height=(10+k)+'px';}"
        "</script></body></html>",
        {}};
  };
}

void count_paint(GdkFrameClock*, gpointer data) { ++*static_cast<int*>(data); }

// A bare transparent window in the same web context: from an evaluate that changes its page's
// stamp to the window's own pixels showing it, read after each paint, one trip each chunk's time.
// With `ease_bar` each change also eases the bar, so that, as with the meter, the page animates
// without a pause.
std::vector<double> bare_painted_trips(shell::Shell& app, bool ease_bar) {
  shell::WindowSettings settings;
  settings.label = "bare-stamp";
  settings.title = "Bare";
  settings.url = std::string(kBareScheme) + "://localhost/index.html";
  settings.size = {556, 566};
  settings.transparent = true;
  settings.decorated = false;
  auto window = app.create_window(settings);
  if (!window) return {};
  bench::LoadWatch load(**window);
  if (!load.wait()) return {};
  shell::testing::pump_for(500ms);
  int paints = 0;
  GdkFrameClock* clock = gtk_widget_get_frame_clock((*window)->gtk_window());
  const gulong signal = g_signal_connect(clock, "after-paint", G_CALLBACK(count_paint), &paints);
  std::vector<double> trips;
  for (int i = 0; i < kBareTrips; ++i) {
    const int stamp = i % selftest::ready_stamp::kStampCount + 1;
    const std::string script = (ease_bar ? "stampAndEase(" : "stamp(") + std::to_string(stamp) + ")";
    int seen = paints;
    const auto start = Clock::now();
    webkit_web_view_evaluate_javascript((*window)->web_view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    const bool shown = shell::testing::pump_until([&] {
      if (paints == seen) return false;
      seen = paints;
      return onboarding_actions::shown_ready_stamp(**window) == stamp;
    }, 2s);
    if (!shown) break;
    trips.push_back(ms_between(start, Clock::now()));
    const auto next = start + std::chrono::milliseconds(static_cast<int>(kChunkMs));
    shell::testing::pump_until([&] { return Clock::now() >= next; }, 100ms);
  }
  g_signal_handler_disconnect(clock, signal);
  bench::close_and_wait(app, *window);
  return trips;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  char scratch[] = "/tmp/zanvel-onboarding-meter-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  ::setenv("ZANVEL_HOME", scratch, 1);
  if (!shell::init_main_loop()) {
    std::fprintf(stderr, "onboarding meter: no display\n");
    return 2;
  }
  auto record = context::build_context();
  auto runtime = runtime::Runtime::create({.workers = 2, .blocking_threads = 1});
  if (!record || !runtime) return 2;
  auto table = std::make_shared<commands::CommandTable>();
  onboarding_actions::add_onboarding_commands(*table);
  auto dispatcher = std::make_shared<commands::Dispatcher>(table, commands::CoreHandles{nullptr, nullptr, runtime->get()});
  auto app = shell::Shell::create(context::shell_config(std::move(*record), commands::invoke_handler(dispatcher)));
  if (!app || !(*app)->register_scheme(kBareScheme, stamp_page())) return 2;
  dispatcher->attach_app(**app);
  auto settings = settings::SettingsStore::open(scratch, {});
  if (!settings) return 2;
  onboarding_bridge::BridgeServices services;
  services.settings = *settings;
  services.runtime = runtime->get();
  onboarding_bridge::OnboardingBridge::load(**app, scratch, std::move(services), {});

  std::vector<Clock::time_point> reports;
  // The page's reports as they arrive, before the window has painted them.
  std::vector<Clock::time_point> arrivals;
  const auto raw_listener = (*app)->listen("onboarding-ready", {std::string(windows::kOnboardingLabel)},
                                           [&](const shell::PageEvent&) { arrivals.push_back(Clock::now()); });
  const auto listener =
      onboarding_actions::listen_onboarding_ready(**app, [&](const auto&) { reports.push_back(Clock::now()); });
  onboarding_actions::start_from_command_line(**app, {"zanvel", "--zanvel-step", "micCheck"});
  if (!shell::testing::pump_until([&] { return !reports.empty(); }, 30s)) {
    std::fprintf(stderr, "onboarding meter: the page never reported itself drawn\n");
    return 2;
  }
  shell::testing::pump_for(500ms);

  auto host = make_host();
  auto audio = agent::start_system_audio(opener_over(host));
  if (!audio) {
    std::fprintf(stderr, "onboarding meter: %s\n", audio.error().c_str());
    return 2;
  }
  auto levels = std::make_shared<LevelCount>();
  runtime::spawn((*runtime)->executor(), count_levels(audio->mic_level(), levels));
  runtime::spawn((*runtime)->executor(), voice_bridge::onboarding_mic_check(**app, audio->mic_level()));
  audio->monitor(true);
  // Buffer by buffer until a chunk ends: from then on every 40 ms of host time ends one.
  const bool aligned = shell::testing::pump_until([&] {
    host->advance(10ms);
    shell::testing::pump_for(15ms);
    return levels->seen.load() > 0;
  }, 20s);
  if (!aligned) {
    std::fprintf(stderr, "onboarding meter: the audio thread sent no level\n");
    return 2;
  }
  shell::testing::pump_until([&] { return false; }, 300ms);

  std::vector<double> meter;
  std::vector<double> page;
  int lost = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::size_t before = reports.size();
    const std::size_t arrived = arrivals.size();
    const auto start = Clock::now();
    host->advance(std::chrono::milliseconds(static_cast<int>(kChunkMs)));
    const auto completed = Clock::now();
    if (!shell::testing::pump_until([&] { return reports.size() > before; }, 2s)) {
      ++lost;
      continue;
    }
    meter.push_back(ms_between(completed, reports[before]) / kChunkMs);
    if (arrivals.size() > arrived) page.push_back(ms_between(completed, arrivals[arrived]) / kChunkMs);
    // The next chunk a chunk's time after this one, as the microphone gives them.
    const auto next = start + std::chrono::milliseconds(static_cast<int>(kChunkMs));
    shell::testing::pump_until([&] { return Clock::now() >= next; }, 100ms);
    // Nothing of this round left in flight.
    shell::testing::pump_for(5ms);
  }
  audio->monitor(false);

  const std::string url = windows::app_page_url("index.html?view=onboarding&step=micCheck");
  std::vector<double> bare;
  for (double trip : bare_trips(**app, url)) bare.push_back(trip / kChunkMs);

  std::vector<double> bare_painted;
  for (double trip : bare_painted_trips(**app, false)) bare_painted.push_back(trip / kChunkMs);
  std::vector<double> bare_eased;
  for (double trip : bare_painted_trips(**app, true)) bare_eased.push_back(trip / kChunkMs);

  std::printf("chunk to painted report, in chunks of 40 ms (%zu of %d chunks reported)\n", meter.size(), rounds);
  std::printf("  meter:  median %.3f  p99 %.3f  max %.3f\n", percentile(meter, 0.5), percentile(meter, 0.99),
              percentile(meter, 1.0));
  std::printf("  of which to the page's report arriving:  median %.3f  p99 %.3f\n", percentile(page, 0.5),
              percentile(page, 0.99));
  std::printf("  bare WebKitGTK evaluate to two frames (%zu trips):  median %.3f  p99 %.3f\n", bare.size(),
              percentile(bare, 0.5), percentile(bare, 0.99));
  std::printf("  bare WebKitGTK page change to the window's pixels (%zu trips):  median %.3f  p99 %.3f\n",
              bare_painted.size(), percentile(bare_painted, 0.5), percentile(bare_painted, 0.99));
  std::printf("  the same, each change easing a bar's height over 80 ms (%zu trips):  median %.3f  p99 %.3f\n",
              bare_eased.size(), percentile(bare_eased, 0.5), percentile(bare_eased, 0.99));
  if (meter.empty() || bare_eased.empty()) {
    std::fprintf(stderr, "onboarding meter: no chunk, or no eased bare change, reached the page\n");
    return 2;
  }
  bench::Verdicts verdicts;
  verdicts.at_most("meter median / eased bare bar median", percentile(meter, 0.5) / percentile(bare_eased, 0.5), 1.0);
  verdicts.at_most("meter chunk to painted report, 99th percentile", percentile(meter, 0.99), 1.5, " chunks");
  if (lost > 0) std::printf("  %d chunks never reached the page within 2 s\n", lost);
  (*app)->unlisten(listener);
  (*app)->unlisten(raw_listener);
  app->reset();
  (*runtime)->shutdown();
  return lost > 0 ? 1 : verdicts.exit_code();
}
