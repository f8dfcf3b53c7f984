// A voice preview as the user hears it: a click on the onboarding page's Preview button on the
// voice step plays the clip through the web view on a private sound server's null sink
// (scripts/with-audio.sh), recorded back from its monitor with parec. Runs under the test
// display; skipped where no sound server runs.
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "app/onboarding/bridge.h"
#include "app/onboarding/launch.h"
#include "app/onboarding/onboarding_app_for_tests.h"
#include "app/onboarding/ready.h"
#include "app/onboarding/sound_recorder_for_tests.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "core/onboarding/voice_preview.h"
#include "core/util/test_scratch.h"

// Last: Xlib's macros would rename the names above.
#include <webkit2/webkit2.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace zanvel::onboarding_actions {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;

constexpr int kRate = 24'000;
constexpr int kBlock = kRate / 50;  // 20 ms
// About -46 dBFS: far above the null sink's digital silence, far below speech at the preview's volume.
constexpr double kLoudBlock = 0.005;

// How many 20 ms blocks from `from` on are louder than kLoudBlock (root mean square).
int loud_blocks(const std::vector<std::int16_t>& samples, std::size_t from) {
  int loud = 0;
  for (std::size_t start = from; start + kBlock <= samples.size(); start += kBlock) {
    double sum = 0;
    for (std::size_t k = start; k < start + kBlock; ++k) sum += (samples[k] / 32768.0) * (samples[k] / 32768.0);
    if (std::sqrt(sum / kBlock) > kLoudBlock) ++loud;
  }
  return loud;
}

// parec writing the null sink's monitor into a file, 16-bit mono at kRate, stopped at the end.
// A click of the first mouse button at (x, y) on the screen, as the user's hand makes it.
void click_at(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  XCloseDisplay(display);
}

// The page's title, where the test's scripts leave their answers.
std::string title_of(shell::Window& window) {
  const char* title = webkit_web_view_get_title(window.web_view());
  return title == nullptr ? "" : title;
}

double shortest_clip_seconds() {
  double shortest = 1e9;
  for (const auto& voice : onboarding::voice_previews()) {
    auto summary = onboarding::m4a_summary(voice.clip);
    if (summary) shortest = std::min(shortest, summary->seconds);
  }
  return shortest;
}

TEST(OnboardingPreviewOnSoundServer, ThePreviewButtonIsHeard) {
  if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no sound server (PULSE_SERVER is unset)";
  if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  const double clip_seconds = shortest_clip_seconds();
  ASSERT_GT(clip_seconds, 1.0);

  util::testing::ScratchDir folder;
  testing::SoundRecorder recorder(folder.write("heard.raw", ""));
  ASSERT_TRUE(recorder.started());
  auto samples_now = [&] { return testing::read_samples(recorder.file()); };

  testing::OnboardingApp onboarding;
  ASSERT_EQ(onboarding.failure(), "");
  shell::Shell* app = &onboarding.app();
  std::vector<ReadyEvent> ready;
  const auto listener = listen_onboarding_ready(*app, [&](const ReadyEvent& event) { ready.push_back(event); });

  // Each wait has its own limit, so that a slow start on a loaded machine leaves the others theirs.
  start_from_command_line(*app, {"/opt/zanvel", "--zanvel-step", "hatched"});
  EXPECT_TRUE(pump_until([&] { return !ready.empty(); }, 30s)) << "the page never reported itself drawn";
  EXPECT_TRUE(pump_until([&] { return !samples_now().empty(); }, 15s)) << "parec recorded nothing";
  auto window = app->window("onboarding");
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready.front().step, "hatched");

  const std::size_t before = samples_now().size();
  EXPECT_EQ(loud_blocks(samples_now(), 0), 0) << "sound before the preview";
  // Sound needs the user's own click: find the Preview button and click it.
  ASSERT_TRUE(window->run_script("const box = document.querySelector('.onb-voice-card .onb-btn-gel')"
                                 ".getBoundingClientRect(); document.title = `at ${Math.round(box.x + box.width / 2)} `"
                                 " + `${Math.round(box.y + box.height / 2)}`;")
                  .has_value());
  ASSERT_TRUE(pump_until([&] { return title_of(*window).starts_with("at "); }, 5s)) << title_of(*window);
  int x = 0;
  int y = 0;
  ASSERT_EQ(std::sscanf(title_of(*window).c_str(), "at %d %d", &x, &y), 2) << title_of(*window);
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(window->gtk_window()), &origin_x, &origin_y);
  click_at(origin_x + x, origin_y + y);
  EXPECT_TRUE(pump_until([&] { return loud_blocks(samples_now(), before) > 0; }, 15s)) << "no sound after Preview";
  // The whole clip: at least half of its length is louder than the threshold.
  const int wanted = static_cast<int>(clip_seconds * 50 / 2);
  EXPECT_TRUE(pump_until([&] { return loud_blocks(samples_now(), before) >= wanted; }, 15s))
      << loud_blocks(samples_now(), before) << " loud blocks of " << wanted;

  app->unlisten(listener);
  (void)window->close();
}

}  // namespace
}  // namespace zanvel::onboarding_actions
