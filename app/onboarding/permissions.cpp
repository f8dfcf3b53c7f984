#include "app/onboarding/permissions.h"

#include <gio/gio.h>

#include "app/dashboard/dashboard_state.h"
#include "app/dashboard/permission_facts.h"
#include "audio/portaudio/portaudio_host.h"

namespace zanvel::onboarding_actions {
namespace {

constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";
constexpr int kCallLimitMs = 2000;

GVariant* call(GDBusConnection* bus, const char* method, GVariant* parameters) {
  return g_dbus_connection_call_sync(bus, kBusName, kBusPath, "org.freedesktop.DBus.Properties", method, parameters,
                                     nullptr, G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, nullptr, nullptr);
}

}  // namespace

bool microphone_available() {
  auto host = audio::system_host();
  return host && (*host)->default_input_device() != nullptr;
}

bool screen_capture_works(desktop::ScreenPort& screen) {
  auto frame = screen.capture_display(desktop::CaptureRequest{});
  return frame.has_value() && !frame->pixels.empty();
}

bool accessibility_enabled_on_bus() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* set = call(bus, "Set", g_variant_new("(ssv)", kStatus, "IsEnabled", g_variant_new_boolean(TRUE)));
  bool enabled = false;
  if (set != nullptr) {
    g_variant_unref(set);
    GVariant* got = call(bus, "Get", g_variant_new("(ss)", kStatus, "IsEnabled"));
    if (got != nullptr) {
      GVariant* boxed = nullptr;
      g_variant_get(got, "(v)", &boxed);
      enabled = boxed != nullptr && g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(boxed);
      if (boxed != nullptr) g_variant_unref(boxed);
      g_variant_unref(got);
    }
  }
  g_object_unref(bus);
  return enabled;
}

bool check_permission(shell::Shell& app, onboarding::OnboardingPermission permission) {
  using onboarding::OnboardingPermission;
  bool passed = false;
  dashboard::Permission fact = dashboard::Permission::Microphone;
  switch (permission) {
    case OnboardingPermission::Microphone:
      passed = microphone_available();
      break;
    case OnboardingPermission::ScreenRecording: {
      fact = dashboard::Permission::Screen;
      auto screen = app.states().get<OnboardingScreen>();
      passed = screen && screen->port && screen_capture_works(*screen->port);
      break;
    }
    case OnboardingPermission::Accessibility:
      fact = dashboard::Permission::Accessibility;
      passed = accessibility_enabled_on_bus();
      break;
  }
  if (auto dash = app.states().get<dashboard::DashboardState>(); dash && dash->permissions) {
    dash->permissions->tell(fact, passed);
  }
  return passed;
}

}  // namespace zanvel::onboarding_actions
