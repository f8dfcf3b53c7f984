#include "platform/linux/atspi/accessible.h"

#include <utility>

namespace zanvel::platform::atspi {
namespace {

std::string take(gchar* text, GError* error) {
  if (error != nullptr) g_error_free(error);
  std::string value = text != nullptr ? text : "";
  g_free(text);
  return value;
}

}  // namespace

Accessible Accessible::share(AtspiAccessible* element) {
  return Accessible(element != nullptr ? static_cast<AtspiAccessible*>(g_object_ref(element)) : nullptr);
}

Accessible::~Accessible() {
  if (element_ != nullptr) g_object_unref(element_);
}

Accessible& Accessible::operator=(Accessible&& other) noexcept {
  if (this != &other) {
    if (element_ != nullptr) g_object_unref(element_);
    element_ = std::exchange(other.element_, nullptr);
  }
  return *this;
}

std::string Accessible::name() const {
  GError* error = nullptr;
  return take(atspi_accessible_get_name(element_, &error), error);
}

std::string Accessible::description() const {
  GError* error = nullptr;
  return take(atspi_accessible_get_description(element_, &error), error);
}

AtspiRole Accessible::role() const {
  GError* error = nullptr;
  AtspiRole role = atspi_accessible_get_role(element_, &error);
  if (error != nullptr) {
    g_error_free(error);
    return ATSPI_ROLE_INVALID;
  }
  return role;
}

std::string Accessible::localized_role() const {
  GError* error = nullptr;
  return take(atspi_accessible_get_localized_role_name(element_, &error), error);
}

std::uint32_t Accessible::pid() const {
  GError* error = nullptr;
  guint pid = atspi_accessible_get_process_id(element_, &error);
  if (error != nullptr) {
    g_error_free(error);
    return 0;
  }
  return pid;
}

bool Accessible::has_state(AtspiStateType state) const {
  AtspiStateSet* states = atspi_accessible_get_state_set(element_);
  if (states == nullptr) return false;
  bool found = atspi_state_set_contains(states, state);
  g_object_unref(states);
  return found;
}

std::optional<std::string> Accessible::text(int limit) const {
  AtspiText* text = atspi_accessible_get_text_iface(element_);
  if (text == nullptr) return std::nullopt;
  GError* error = nullptr;
  gint count = atspi_text_get_character_count(text, &error);
  std::string value;
  if (error == nullptr && count > 0) {
    value = take(atspi_text_get_text(text, 0, std::min(count, limit), &error), error);
    error = nullptr;
  }
  if (error != nullptr) g_error_free(error);
  g_object_unref(text);
  return value;
}

std::vector<Accessible> Accessible::children(std::size_t limit) const {
  GError* error = nullptr;
  gint count = atspi_accessible_get_child_count(element_, &error);
  std::vector<Accessible> found;
  if (error != nullptr) {
    g_error_free(error);
    return found;
  }
  for (gint i = 0; i < count && found.size() < limit; ++i) {
    Accessible child(atspi_accessible_get_child_at_index(element_, i, &error));
    const bool failed = error != nullptr;
    if (failed) g_error_free(error);
    if (failed || !child) break;
    found.push_back(std::move(child));
  }
  return found;
}

Accessible Accessible::parent() const {
  GError* error = nullptr;
  Accessible up(atspi_accessible_get_parent(element_, &error));
  if (error != nullptr) g_error_free(error);
  return up;
}

int Accessible::index_in_parent() const {
  GError* error = nullptr;
  gint index = atspi_accessible_get_index_in_parent(element_, &error);
  if (error != nullptr) {
    g_error_free(error);
    return -1;
  }
  return index;
}

Accessible find_frame(std::uint32_t pid, const std::string& title) {
  constexpr std::size_t kApps = 500, kFrames = 100;
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return {};
  for (Accessible& app : desktop.children(kApps)) {
    if (app.pid() != pid) continue;
    for (Accessible& frame : app.children(kFrames)) {
      if (frame.name() == title) return std::move(frame);
    }
  }
  return {};
}

void walk(Accessible root, const WalkLimits& limits, const std::function<Visit(const Accessible&)>& visit) {
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  std::vector<Accessible> stack;
  stack.push_back(std::move(root));
  std::size_t visited = 0;
  while (!stack.empty()) {
    if (visited >= limits.elements || std::chrono::steady_clock::now() > deadline) return;
    Accessible element = std::move(stack.back());
    stack.pop_back();
    ++visited;
    Visit next = visit(element);
    if (next == Visit::Stop) return;
    if (next == Visit::Skip) continue;
    auto children = element.children(limits.children);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
  }
}

}  // namespace zanvel::platform::atspi
