// The onboarding page's "onboarding-ready" as the window shows it: when the report of a new
// panel is handed on, the window's pixels are that panel's, never the one before. The window's
// own pixels, not the screen's: the compositor draws them onto the screen a moment later, on
// its own time. Under the test display.
#include <gtk/gtk.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "app/onboarding/bridge.h"
#include "app/onboarding/launch.h"
#include "app/onboarding/onboarding_app_for_tests.h"
#include "app/onboarding/ready.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "core/util/test_scratch.h"

namespace zanvel::onboarding_actions {
namespace {

using namespace std::chrono_literals;

// What the window has painted: its own pixels (its backing pixmap under a compositor), but for
// the page's stamp, which differs from report to report.
std::vector<std::uint8_t> own_pixels(shell::Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(window.gtk_window());
  if (gdk == nullptr) return {};
  GdkPixbuf* own = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
  if (own == nullptr) return {};
  const guint8* bytes = gdk_pixbuf_read_pixels(own);
  std::vector<std::uint8_t> pixels(bytes, bytes + gdk_pixbuf_get_byte_length(own));
  const int channels = gdk_pixbuf_get_n_channels(own);
  const auto stamp_bytes = static_cast<std::size_t>(selftest::ready_stamp::kStampBits * channels);
  std::fill_n(pixels.begin(), std::min(stamp_bytes, pixels.size()), 0);
  g_object_unref(own);
  return pixels;
}
using onboarding::OnboardingStep;
using shell::testing::pump_until;

class OnboardingReadyPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
    onboarding_ = std::make_unique<testing::OnboardingApp>();
    ASSERT_EQ(onboarding_->failure(), "");
    app_ = &onboarding_->app();
    listener_ = listen_onboarding_ready(*app_, [this](const ReadyEvent& event) {
      // The window at the moment the report is handed on.
      auto window = app_->window("onboarding");
      reports_.push_back({event.step, window ? own_pixels(*window) : std::vector<std::uint8_t>{}});
    });
  }
  void TearDown() override {
    if (app_) app_->unlisten(listener_);
    onboarding_.reset();
  }

  // Shows `step` and waits for its report; the pixels the screen showed then.
  std::vector<std::uint8_t> show(OnboardingStep step) {
    auto bridge = app_->states().get<onboarding_bridge::OnboardingBridge>();
    const auto state = bridge->with_state([&](onboarding::OnboardingState& live) {
      live.jump_to_step(step);
      return live.clone();
    });
    const std::size_t before = reports_.size();
    onboarding_bridge::emit_state(*app_, state);
    const std::string name(onboarding::step_name(step));
    EXPECT_TRUE(pump_until([&] { return reports_.size() > before && reports_.back().step == name; }, 15s)) << name;
    return reports_.empty() ? std::vector<std::uint8_t>{} : reports_.back().pixels;
  }

  struct Report {
    std::string step;
    std::vector<std::uint8_t> pixels;
  };
  std::unique_ptr<testing::OnboardingApp> onboarding_;
  shell::Shell* app_ = nullptr;
  shell::Shell::ListenerId listener_{};
  std::vector<Report> reports_;
};

TEST_F(OnboardingReadyPaintTest, EachReportFindsItsPanelPainted) {
  start_from_command_line(*app_, {"/opt/zanvel", "--zanvel-onboarding", "--zanvel-clean", "--zanvel-step",
                                  "whereHeardAbout"});
  ASSERT_TRUE(pump_until([&] { return !reports_.empty(); }, 30s)) << "the page never reported itself drawn";
  // Panels of one window size, so that only the page changes between them.
  const OnboardingStep steps[] = {OnboardingStep::OpenZanvel, OnboardingStep::Subagents, OnboardingStep::ReadyToStart,
                                  OnboardingStep::WhereHeardAbout, OnboardingStep::Hatched};
  std::vector<std::uint8_t> previous = show(OnboardingStep::WhereHeardAbout);
  for (int round = 0; round < 3; ++round) {
    for (OnboardingStep step : steps) {
      const std::string name(onboarding::step_name(step));
      const auto at_report = show(step);
      ASSERT_FALSE(at_report.empty()) << name;
      EXPECT_TRUE(at_report != previous) << name << ": the window still showed the panel before";
      // Shown again: by now the panel has long been painted.
      const auto settled = show(step);
      EXPECT_TRUE(at_report == settled) << name << ": the window had not finished painting the panel";
      previous = settled;
    }
  }
}

}  // namespace
}  // namespace zanvel::onboarding_actions

namespace zanvel::onboarding_actions {
namespace {

// A report without a stamp (a page that draws none) is still handed on, once the window has
// painted a few times.
TEST_F(OnboardingReadyPaintTest, AReportWithoutAStampIsHandedOnAfterPaints) {
  start_from_command_line(*app_, {"/opt/zanvel", "--zanvel-onboarding", "--zanvel-clean", "--zanvel-step",
                                  "whereHeardAbout"});
  ASSERT_TRUE(pump_until([&] { return !reports_.empty(); }, 30s)) << "the page never reported itself drawn";
  auto window = app_->window("onboarding");
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->run_script("window.__zanvelShell.emit('onboarding-ready', {step: 'unstamped', completed: true})"));
  EXPECT_TRUE(pump_until([&] { return reports_.back().step == "unstamped"; }, 15s));
}

}  // namespace
}  // namespace zanvel::onboarding_actions
