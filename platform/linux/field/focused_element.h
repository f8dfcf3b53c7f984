// Finding and reading the focused text field on the accessibility thread: the element that
// took the focus (from focus events), else a bounded search of the active window's frame for a
// focused element, classified by role and read into a `FocusedField`.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/desktop/records.h"
#include "platform/linux/atspi/accessible.h"

namespace zanvel::platform::field {

enum class FieldKind : std::uint8_t {
  None,      // not a text field: documents, buttons, read-only text
  Text,      // an editable entry or text view
  Password,  // its text is never read
  Terminal,  // takes typing but its text is not a field's value
};

FieldKind field_kind(AtspiRole role, bool editable);
FieldKind field_kind(const atspi::Accessible& element);

// The focused element and its kind; an empty element with kind None when nothing has the focus.
struct FocusedElement {
  atspi::Accessible element;
  FieldKind kind = FieldKind::None;
};

// The active window as the X server has it, for the search when no focus event was seen.
struct ActiveWindow {
  std::uint32_t pid = 0;
  std::string title;
};

// `last_focused` when there is one, else what a search of the active window finds by `search_until`
// (given 150 ms at least).
FocusedElement find_focused(const atspi::Accessible& last_focused, const std::optional<ActiveWindow>& active,
                            std::chrono::steady_clock::time_point search_until);

// The whole text of `element`'s Text interface; none without one or when reading it failed.
std::optional<std::string> whole_text(const atspi::Accessible& element);

// The record of a field element of kind Text, Password or Terminal.
desktop::FocusedField read_field(const FocusedElement& focused);

}  // namespace zanvel::platform::field
