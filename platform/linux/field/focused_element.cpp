#include "platform/linux/field/focused_element.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

namespace zanvel::platform::field {
namespace {

using atspi::Accessible;

// The search of the active frame when focus events were missed; on a busy desktop each element
// it visits can take a millisecond, so it is given the time its caller leaves, kQuickSearch at least.
constexpr std::size_t kSearchElements = 3000;
constexpr std::size_t kSearchChildren = 500;
constexpr std::chrono::milliseconds kQuickSearch{150};
// Windows nest their widgets far less deep than this.
constexpr int kParentLimit = 64;

struct TextRead {
  std::string text;
  std::size_t selection_start = 0;
  std::size_t selection_length = 0;
};

// Drops `error`; true when there was one.
bool failed(GError* error) {
  if (error == nullptr) return false;
  g_error_free(error);
  return true;
}

std::optional<std::string> text_from(AtspiText* iface, gint& count) {
  GError* error = nullptr;
  count = atspi_text_get_character_count(iface, &error);
  if (failed(error) || count < 0) return std::nullopt;
  gchar* text = atspi_text_get_text(iface, 0, count, &error);
  const bool bad = failed(error);
  std::string value = text != nullptr ? text : "";
  g_free(text);
  if (bad) return std::nullopt;
  return value;
}

std::optional<TextRead> read_text(AtspiText* iface) {
  gint count = 0;
  std::optional<std::string> text = text_from(iface, count);
  if (!text) return std::nullopt;
  TextRead read{.text = std::move(*text)};
  GError* error = nullptr;
  const auto n = static_cast<std::size_t>(count);
  const gint selections = atspi_text_get_n_selections(iface, &error);
  if (failed(error)) return std::nullopt;
  if (selections > 0) {
    AtspiRange* range = atspi_text_get_selection(iface, 0, &error);
    if (failed(error) || range == nullptr) return std::nullopt;
    const auto start = static_cast<std::size_t>(std::max(0, std::min(range->start_offset, range->end_offset)));
    const auto end = static_cast<std::size_t>(std::max(0, std::max(range->start_offset, range->end_offset)));
    g_free(range);
    read.selection_start = std::min(start, n);
    read.selection_length = std::min(end, n) - read.selection_start;
    return read;
  }
  const gint caret = atspi_text_get_caret_offset(iface, &error);
  if (failed(error)) return std::nullopt;
  read.selection_start = std::min(static_cast<std::size_t>(std::max(0, caret)), n);
  return read;
}

std::optional<desktop::Rect> bounds_of(const Accessible& element) {
  AtspiComponent* component = atspi_accessible_get_component_iface(element.get());
  if (component == nullptr) return std::nullopt;
  GError* error = nullptr;
  AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
  g_object_unref(component);
  if (failed(error) || rect == nullptr) return std::nullopt;
  std::optional<desktop::Rect> bounds;
  if (rect->width > 0 && rect->height > 0) {
    bounds = desktop::Rect{double(rect->x), double(rect->y), double(rect->width), double(rect->height)};
  }
  g_free(rect);
  return bounds;
}

// The name of the top-level window that holds `element`: the ancestor right below the application.
std::string window_title_of(const Accessible& element) {
  Accessible window = Accessible::share(element.get());
  for (int level = 0; level < kParentLimit; ++level) {
    Accessible up = window.parent();
    if (!up || up.role() == ATSPI_ROLE_APPLICATION) return window.name();
    window = std::move(up);
  }
  return {};
}

FocusedElement search_frame(const ActiveWindow& active, std::chrono::steady_clock::time_point until) {
  FocusedElement found;
  Accessible frame = atspi::find_frame(active.pid, active.title);
  if (!frame) return found;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  const atspi::WalkLimits limits{
      .elements = kSearchElements, .children = kSearchChildren, .time = std::max(left, kQuickSearch)};
  atspi::walk(std::move(frame), limits, [&](const Accessible& element) {
    if (!element.has_state(ATSPI_STATE_FOCUSED)) return atspi::Visit::Enter;
    found = {Accessible::share(element.get()), field_kind(element)};
    return atspi::Visit::Stop;
  });
  return found;
}

}  // namespace

std::optional<std::string> whole_text(const Accessible& element) {
  AtspiText* iface = atspi_accessible_get_text_iface(element.get());
  if (iface == nullptr) return std::nullopt;
  gint count = 0;
  auto text = text_from(iface, count);
  g_object_unref(iface);
  return text;
}

FieldKind field_kind(AtspiRole role, bool editable) {
  switch (role) {
    case ATSPI_ROLE_PASSWORD_TEXT: return FieldKind::Password;
    case ATSPI_ROLE_TERMINAL: return FieldKind::Terminal;
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_TEXT: return editable ? FieldKind::Text : FieldKind::None;
    default: return FieldKind::None;
  }
}

FieldKind field_kind(const Accessible& element) {
  const FieldKind kind = field_kind(element.role(), element.has_state(ATSPI_STATE_EDITABLE));
  if (kind != FieldKind::Text) return kind;
  AtspiText* text = atspi_accessible_get_text_iface(element.get());
  if (text == nullptr) return FieldKind::None;
  g_object_unref(text);
  return kind;
}

FocusedElement find_focused(const Accessible& last_focused, const std::optional<ActiveWindow>& active,
                            std::chrono::steady_clock::time_point search_until) {
  if (last_focused) return {Accessible::share(last_focused.get()), field_kind(last_focused)};
  if (!active) return {};
  return search_frame(*active, search_until);
}

desktop::FocusedField read_field(const FocusedElement& focused) {
  const Accessible& element = focused.element;
  desktop::FocusedField field{.name = element.name(),
                              .text = {},
                              .is_password = focused.kind == FieldKind::Password,
                              .bounds = bounds_of(element),
                              .window_key = fmt::format("pid:{}", element.pid()),
                              .window_title = window_title_of(element)};
  if (focused.kind != FieldKind::Text) {
    field.readable = focused.kind == FieldKind::Password;
    return field;
  }
  AtspiText* iface = atspi_accessible_get_text_iface(element.get());
  std::optional<TextRead> read = iface != nullptr ? read_text(iface) : std::nullopt;
  if (iface != nullptr) g_object_unref(iface);
  if (!read) {
    field.readable = false;
    return field;
  }
  field.text = std::move(read->text);
  field.selection_start = read->selection_start;
  field.selection_length = read->selection_length;
  return field;
}

}  // namespace zanvel::platform::field
