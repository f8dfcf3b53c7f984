#include "app/windows/onboarding_window.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "app/windows/windows.h"

// X11 last: its macros (None, Status, Success) would clash with the headers above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace zanvel::windows {
namespace {

constexpr std::array<std::string_view, 28> kStepNames = {
    "whatIsZanvel", "whereZanvelLives", "zanvelGetsLost", "whereHeardAbout", "pickLanguage",
    "pickVoiceLanguage", "openZanvel", "hatched", "skillSelection", "subagents",
    "readyToStart", "notchPermissions", "tourInvite", "micCheck", "speakerCheck",
    "voiceHello", "zanvelInterview", "drawDemo", "drawHologram", "drawToAsk",
    "zanvelDrive", "textMode", "emailDraft", "dictation", "editText",
    "finale", "skipWinBack", "completed",
};

int pre_sign_in_height(PreSignInStep step) {
  switch (step) {
    case PreSignInStep::WhatIsZanvel: return 476;
    case PreSignInStep::WhereZanvelLives: return 496;
    case PreSignInStep::ZanvelGetsLost: return 496;
    case PreSignInStep::WhereHeardAbout: return 556;
    case PreSignInStep::PickLanguage: return 616;
    case PreSignInStep::PickVoiceLanguage: return 616;
    case PreSignInStep::OpenZanvel: return 556;
    case PreSignInStep::Hatched: return 556;
    case PreSignInStep::SkillSelection: return 616;
    case PreSignInStep::Subagents: return 556;
    case PreSignInStep::ReadyToStart: return 556;
  }
  return 476;
}

shell::Size stage_size(const OnboardingWindowRequest& request) {
  switch (request.stage) {
    case OnboardingStage::NotchPermissions: return {536, 586};
    case OnboardingStage::TourInvite: return {476, 366};
    case OnboardingStage::Tutorial: return {556, 566};
    case OnboardingStage::Completed: return {516, 476};
    case OnboardingStage::PreSignIn: return {496, pre_sign_in_height(request.pre_sign_in_step)};
  }
  return {496, 476};
}

// The inside's size where the X server has it now (physical), read beside the frame's position,
// which also comes from the server: GTK's own size can be a step ahead of or behind it.
std::optional<shell::Size> server_size(shell::Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(window.gtk_window());
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  ::Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (!XGetGeometry(GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk)), GDK_WINDOW_XID(gdk), &root, &x, &y, &width,
                    &height, &border, &depth)) {
    return std::nullopt;
  }
  return shell::Size{static_cast<int>(width), static_cast<int>(height)};
}

void raise(shell::Window& window, bool focus) {
  (void)window.show();
  if (focus) {
    (void)window.set_focus();
  }
}

}  // namespace

bool is_onboarding_step(std::string_view name) {
  return std::find(kStepNames.begin(), kStepNames.end(), name) != kStepNames.end();
}

shell::Size onboarding_window_size(const OnboardingWindowRequest& request) {
  shell::Size size = stage_size(request);
  if (request.jumper && !request.clean) {
    size.height += 52;
  }
  return size;
}

std::expected<std::string, shell::ShellError> onboarding_page(const OnboardingWindowRequest& request) {
  std::string page = "index.html?view=onboarding";
  if (request.jump_step) {
    if (!is_onboarding_step(*request.jump_step)) {
      return std::unexpected(shell::ShellError{"unknown onboarding step: " + *request.jump_step});
    }
    page += "&step=" + *request.jump_step;
  }
  if (request.clean) {
    page += "&clean=1";
  } else if (request.jumper) {
    page += "&jumper=1";
  }
  return page;
}

std::expected<std::shared_ptr<shell::Window>, shell::ShellError> open_onboarding(
    shell::Shell& shell, const OnboardingWindowRequest& request) {
  shell::Size size = onboarding_window_size(request);
  bool focus = !request.clean;
  if (auto existing = shell.window(kOnboardingLabel)) {
    (void)existing->set_size(size);
    (void)existing->center();
    // Still loading, it shows once loaded.
    if (!show_pending(*existing)) raise(*existing, focus);
    return existing;
  }
  auto page = onboarding_page(request);
  if (!page) {
    return std::unexpected(shell::ShellError{"build onboarding window: " + page.error().message});
  }
  shell::WindowSettings settings;
  settings.label = std::string(kOnboardingLabel);
  settings.url = app_page_url(*page);
  settings.title = "Zanvel";
  settings.size = size;
  settings.transparent = true;
  settings.decorated = false;
  settings.shadow = false;
  settings.always_on_top = true;
  settings.resizable = false;
  settings.centered = true;
  settings.focused = focus;
  settings.visible = false;
  settings.on_closed = request.on_closed;
  auto built = shell.create_window(std::move(settings));
  if (!built) {
    return std::unexpected(shell::ShellError{"build onboarding window: " + built.error().message});
  }
  show_once_loaded(*built, focus ? FocusOnShow::Take : FocusOnShow::Leave);
  return *built;
}

void set_onboarding_on_top(shell::Shell& shell, bool on_top) {
  if (auto window = shell.window(kOnboardingLabel)) {
    (void)window->set_always_on_top(on_top);
  }
}

void resize_onboarding(shell::Shell& shell, shell::Size logical) {
  auto window = shell.window(kOnboardingLabel);
  if (!window) {
    return;
  }
  auto before = server_size(*window);
  auto outer = window->outer_position();
  auto scale = window->scale_factor();
  (void)window->set_size(logical);
  if (!before || !outer || !scale) {
    return;
  }
  // Physical units: move the corner by half the change so the centre stays put.
  const int new_width = static_cast<int>(std::lround(logical.width * *scale));
  const int new_height = static_cast<int>(std::lround(logical.height * *scale));
  (void)window->set_position(
      {outer->x + (before->width - new_width) / 2, outer->y + (before->height - new_height) / 2});
}

void close_onboarding(shell::Shell& shell) {
  if (auto window = shell.window(kOnboardingLabel)) {
    (void)window->close();
  }
}

}  // namespace zanvel::windows
