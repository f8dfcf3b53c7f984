#include "core/meeting/call_apps.h"

#include <array>
#include <string>

#include "core/util/text.h"

namespace zanvel::meeting {
namespace {

constexpr std::array<std::string_view, 50> kCallAppPrefixes = {
    "us.zoom.xos", "zoom", "com.microsoft.teams", "ms-teams", "teams", "com.apple.facetime",
    "com.apple.avconferenced", "com.cisco.webex", "com.webex", "webex", "com.tinyspeck.slackmacgap", "slack",
    "com.hnc.discord", "discord", "net.whatsapp", "desktop.whatsapp", "whatsapp", "ru.keepcoder.telegram",
    "telegram", "com.skype", "skype", "com.ringcentral", "ringcentral", "com.logmein.goto", "com.google.chrome",
    "chrome", "com.apple.safari", "com.apple.webkit.gpu", "company.thebrowser", "com.brave.browser", "brave",
    "com.microsoft.edgemac", "msedge", "edge", "org.mozilla.firefox", "firefox", "com.vivaldi.vivaldi", "vivaldi",
    "com.operasoftware.opera", "opera", "ai.perplexity.comet", "com.openai.atlas", "org.chromium.chromium",
    "chromium", "zen", "librewolf",
    // Flatpak application ids of the Linux clients.
    "us.zoom.", "com.slack.", "com.discordapp.", "org.telegram."};

}  // namespace

bool is_call_app(std::string_view app_id) {
  const std::string id = util::ascii_lower(util::trim_whitespace(app_id));
  if (id.empty()) return false;
  for (std::string_view prefix : kCallAppPrefixes) {
    if (id.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace zanvel::meeting
