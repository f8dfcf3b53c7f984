// What the owners of the microphone, the display and the accessibility bus know about them, kept
// for the permission rows of the home and privacy pages. Owners tell it off the window thread;
// the pages only read it. Safe from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanvel::dashboard {

enum class Permission { Microphone, Screen, Accessibility };

class PermissionFacts {
 public:
  // `present`: an input device, a reachable display, the accessibility bus enabled.
  void tell(Permission permission, bool present);
  // None until the owner told.
  std::optional<bool> known(Permission permission) const;

 private:
  mutable std::mutex mutex_;
  std::optional<bool> microphone_;
  std::optional<bool> screen_;
  std::optional<bool> accessibility_;
};

// "granted" when present, "missing" when absent, "unknown" until the owner told.
std::string_view permission_state(std::optional<bool> present);

// The three rows "microphone", "screen", "accessibility", each {id, title, detail, state}.
nlohmann::ordered_json permission_rows(const PermissionFacts& facts);

}  // namespace zanvel::dashboard
