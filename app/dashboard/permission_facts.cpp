#include "app/dashboard/permission_facts.h"

#include <array>

namespace zanvel::dashboard {
namespace {

struct RowText {
  Permission permission;
  std::string_view id;
  std::string_view title;
  std::string_view detail;
};

constexpr std::array<RowText, 3> kRows = {{
    {Permission::Microphone, "microphone", "Microphone",
     "Lets Zanvel hear you when you hold the talk key, and listen for her wake word."},
    {Permission::Screen, "screen", "Screen", "Lets Zanvel see the active screen while a voice conversation is open."},
    {Permission::Accessibility, "accessibility", "Accessibility",
     "Lets Zanvel read controls, switch tabs, and act on your desktop when asked."},
}};

}  // namespace

void PermissionFacts::tell(Permission permission, bool present) {
  std::lock_guard lock(mutex_);
  switch (permission) {
    case Permission::Microphone: microphone_ = present; break;
    case Permission::Screen: screen_ = present; break;
    case Permission::Accessibility: accessibility_ = present; break;
  }
}

std::optional<bool> PermissionFacts::known(Permission permission) const {
  std::lock_guard lock(mutex_);
  switch (permission) {
    case Permission::Microphone: return microphone_;
    case Permission::Screen: return screen_;
    case Permission::Accessibility: return accessibility_;
  }
  return std::nullopt;
}

void PermissionFacts::set_checks(Checks checks) {
  std::lock_guard lock(mutex_);
  checks_ = std::move(checks);
}

boost::asio::awaitable<void> PermissionFacts::check_again() {
  Checks checks;
  {
    std::lock_guard lock(mutex_);
    checks = checks_;
  }
  if (checks) co_await checks();
}

std::string_view permission_state(std::optional<bool> present) {
  if (!present) return "unknown";
  return *present ? "granted" : "missing";
}

nlohmann::ordered_json permission_rows(const PermissionFacts& facts) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const RowText& row : kRows) {
    rows.push_back({{"id", row.id},
                    {"title", row.title},
                    {"detail", row.detail},
                    {"state", permission_state(facts.known(row.permission))}});
  }
  return rows;
}

}  // namespace zanvel::dashboard
