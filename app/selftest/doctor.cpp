#include "app/selftest/doctor.h"

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "app/startup/platform_ports.h"
#include "core/provider/load.h"
#include "core/screen/desktop_format.h"
#include "core/screen/image.h"
#include "core/screen/screen_service.h"

namespace zanvel::selftest::doctor {
namespace {

constexpr std::uint32_t kShotWidth = 1440;
constexpr std::uint8_t kShotQuality = 60;

void report(const std::string& line) { std::printf("%s\n", line.c_str()); }

bool fail(const std::string& line) {
  std::fprintf(stderr, "doctor: %s\n", line.c_str());
  return false;
}

std::string_view backend_label(provider::ProviderBackend backend) {
  using provider::ProviderBackend;
  switch (backend) {
    case ProviderBackend::Cloud: return "Cloud";
    case ProviderBackend::Gemini: return "Gemini";
    case ProviderBackend::OpenAI: return "OpenAI";
    case ProviderBackend::VekChatGPT: return "VekChatGPT";
    case ProviderBackend::OpenRouter: return "OpenRouter";
    case ProviderBackend::Anthropic: return "Anthropic";
    case ProviderBackend::VekClaude: return "VekClaude";
    case ProviderBackend::Custom: return "Custom";
  }
  return "Cloud";
}

bool capture_each(screen::ScreenService& service, const std::vector<screen::DisplayInfo>& displays) {
  for (const screen::DisplayInfo& display : displays) {
    service.show_screen(static_cast<std::int32_t>(display.number));
    auto jpeg = service.capture_screenshot(kShotWidth, kShotQuality);
    if (!jpeg) return fail("screen capture failed on " + display.description + ": " + jpeg.error().message);
    auto decoded = screen::decode_image(*jpeg);
    if (!decoded) return fail("invalid JPEG on " + display.description + ": " + decoded.error().message);
    if (decoded->width == 0 || decoded->height == 0) {
      return fail(fmt::format("empty screenshot {}x{} on {}", decoded->width, decoded->height,
                              display.description));
    }
    report(fmt::format("screen capture of {}: {}x{}, {} bytes", display.description, decoded->width,
                       decoded->height, jpeg->size()));
  }
  service.show_screen(0);
  return true;
}

}  // namespace

boost::asio::awaitable<bool> run(SelftestContext context) {
  auto ports = app::platform_ports();
  if (!ports) co_return fail("platform unavailable: no X display answers");
  screen::ScreenService service(ports->screen, std::make_shared<screen::LassoStroke>(),
                                screen::ScreenOverride::FromEnvironment);
  report("list_open: " + screen::describe_open_windows(service, *ports->desktop).dump());
  report("list_tabs: " + screen::describe_browser_tabs(*ports->desktop).dump());
  report("front: " + ports->desktop->frontmost_app().value_or("unknown"));
  auto displays = service.displays();
  if (!displays) co_return fail("display enumeration failed: " + displays.error().message);
  if (displays->empty()) co_return fail("no displays available");
  if (!capture_each(service, *displays)) co_return false;
  auto provider = provider::settings::load(
      context.home, {.executor = context.runtime->executor(), .account = nullptr, .secrets = {}});
  if (provider) {
    auto readiness = (*provider)->readiness();
    report(fmt::format("provider: {} can_talk={} is_ready={}", backend_label(readiness.backend),
                       readiness.can_talk, readiness.is_ready));
  } else {
    report("provider: unavailable (" + provider.error() + ")");
  }
  std::fflush(stdout);
  co_return true;
}

}  // namespace zanvel::selftest::doctor
