// What the owners of the microphone, the display and the accessibility bus know about them, kept
// for the permission rows of the home and privacy pages. Owners tell it off the window thread;
// the pages read it and have it checked again. Safe from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace zanvel::dashboard {

enum class Permission { Microphone, Screen, Accessibility };

class PermissionFacts {
 public:
  // `present`: an input device, a reachable display, the accessibility bus enabled.
  void tell(Permission permission, bool present);
  // None until the owner told.
  std::optional<bool> known(Permission permission) const;

  // The checks that find every fact anew and tell it, given by the start-up; their blocking
  // work runs off the caller's thread.
  using Checks = std::function<boost::asio::awaitable<void>()>;
  void set_checks(Checks checks);
  // Runs the checks; nothing before the start-up gave them.
  boost::asio::awaitable<void> check_again();

 private:
  mutable std::mutex mutex_;
  Checks checks_;
  std::optional<bool> microphone_;
  std::optional<bool> screen_;
  std::optional<bool> accessibility_;
};

// "granted" when present, "missing" when absent, "unknown" until the owner told.
std::string_view permission_state(std::optional<bool> present);

// The three rows "microphone", "screen", "accessibility", each {id, title, detail, state}.
nlohmann::ordered_json permission_rows(const PermissionFacts& facts);

}  // namespace zanvel::dashboard
