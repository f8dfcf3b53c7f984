#include "core/screen/screen_service.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace zanvel::screen {
namespace {

std::string place_phrase(const DisplayInfo& display, const DisplayInfo& main) {
  if (display.id == main.id) return "main";
  double dx = display.rect.x + display.rect.width / 2 - (main.rect.x + main.rect.width / 2);
  double dy = display.rect.y + display.rect.height / 2 - (main.rect.y + main.rect.height / 2);
  if (std::abs(dx) >= std::abs(dy)) return dx < 0 ? "left of the main one" : "right of the main one";
  return dy < 0 ? "above the main one" : "below the main one";
}

}  // namespace

std::vector<DisplayInfo> describe_displays(std::vector<desktop::PlatformDisplay> displays) {
  std::stable_sort(displays.begin(), displays.end(), [](const auto& a, const auto& b) {
    return std::strong_order(a.rect.x, b.rect.x) < 0;
  });
  std::vector<DisplayInfo> list;
  list.reserve(displays.size());
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const auto& d = displays[i];
    list.push_back({d.name, "", i + 1, d.rect, d.scale, d.id});
  }
  if (list.empty()) return list;
  auto main = std::find_if(list.begin(), list.end(),
                           [](const DisplayInfo& d) { return d.rect.contains(0, 0); });
  const DisplayInfo reference = main == list.end() ? list.front() : *main;
  for (DisplayInfo& d : list) {
    d.description = fmt::format("screen {}: {}, {}", d.number, d.name, place_phrase(d, reference));
  }
  return list;
}

ScreenService::ScreenService(std::shared_ptr<desktop::ScreenPort> port,
                             std::shared_ptr<LassoStroke> lasso, ScreenOverride override_mode)
    : port_(std::move(port)), lasso_(std::move(lasso)), override_mode_(override_mode) {}

std::expected<std::vector<DisplayInfo>, ScreenError> ScreenService::displays() {
  auto listed = port_->list_displays();
  if (!listed) return std::unexpected(ScreenError::from_port(listed.error()));
  return describe_displays(std::move(*listed));
}

std::uint32_t ScreenService::pointer_display(const std::vector<DisplayInfo>& list) {
  auto under = port_->display_under_cursor();
  if (under && *under) return **under;
  return list.empty() ? 0 : list.front().id;
}

std::expected<DisplayInfo, ScreenError> ScreenService::target_display() {
  auto list = displays();
  if (!list) return std::unexpected(list.error());
  if (list->empty()) return std::unexpected(ScreenError{"No display available for capture"});
  std::uint32_t pointer = pointer_display(*list);
  std::uint32_t wanted = pointer;
  {
    std::lock_guard lock(choice_mutex_);
    if (choice_ && choice_->pointer_display == pointer) {
      wanted = choice_->display;
    } else {
      choice_.reset();
    }
  }
  auto found = std::find_if(list->begin(), list->end(),
                            [&](const DisplayInfo& d) { return d.id == wanted; });
  return found == list->end() ? list->front() : *found;
}

nlohmann::json ScreenService::show_screen(std::int32_t number) {
  auto list = displays();
  if (!list) return {{"error", "Could not enumerate displays."}};
  std::optional<std::uint32_t> pointer;
  if (!list->empty()) pointer = pointer_display(*list);
  std::lock_guard lock(choice_mutex_);
  if (number == 0) {
    choice_.reset();
    return {{"ok", true}, {"showing", "the screen with the pointer"}};
  }
  auto found = std::find_if(list->begin(), list->end(), [&](const DisplayInfo& d) {
    return number > 0 && d.number == static_cast<std::uint64_t>(number);
  });
  if (found == list->end()) {
    std::string screens;
    for (const DisplayInfo& d : *list) {
      if (!screens.empty()) screens += "; ";
      screens += d.description;
    }
    return {{"error", fmt::format("There is no screen {}; screens: {}", number, screens)}};
  }
  choice_ = DisplayChoice{found->id, pointer.value_or(0)};
  return {{"ok", true},
          {"showing", found->description},
          {"note",
           "The next screen image shows it. It switches back to following the pointer when the "
           "pointer moves to another screen."}};
}

std::optional<LastShot> ScreenService::shot_geometry() {
  std::lock_guard lock(last_shot_mutex_);
  if (last_shot_) return last_shot_;
  auto target = target_display();
  if (!target) return std::nullopt;
  return LastShot{target->rect, target->number, target->id};
}

std::optional<LastShot> ScreenService::last_shot() const {
  std::lock_guard lock(last_shot_mutex_);
  return last_shot_;
}

}  // namespace zanvel::screen
