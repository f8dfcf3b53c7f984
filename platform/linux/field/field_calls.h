// The field port's calls to the accessibility helper: their names, arguments and results, and
// the helper's side of them (finding, reading and setting the focused field).
#pragma once

#include <optional>
#include <string>

#include "platform/linux/atspi_helper/call_table.h"
#include "platform/linux/atspi_helper/desktop_records_json.h"
#include "platform/linux/field/focused_element.h"

namespace zanvel::platform::field {

inline constexpr const char* kReadCall = "field.read";
inline constexpr const char* kWriteTargetCall = "field.write_target";
inline constexpr const char* kSetWholeCall = "field.set_whole";
inline constexpr const char* kWholeTextCall = "field.whole_text";

struct FieldQuery {
  std::optional<ActiveWindow> active;
};

struct FieldWrite {
  std::optional<ActiveWindow> active;
  std::string text;
  bool whole = false;
};

// What a write needs from the bus: the field's kind, and for a whole value whether
// EditableText took the text.
struct WriteTarget {
  FieldKind kind = FieldKind::None;
  bool whole_value_set = false;
  bool gtk_text_view = false;
};

constexpr auto describe_json(json::Tag<ActiveWindow>) {
  return json::record("ActiveWindow", json::field("pid", &ActiveWindow::pid),
                      json::field("title", &ActiveWindow::title));
}
constexpr auto describe_json(json::Tag<FieldQuery>) {
  return json::record("FieldQuery", json::field("active", &FieldQuery::active));
}
constexpr auto describe_json(json::Tag<FieldWrite>) {
  return json::record("FieldWrite", json::field("active", &FieldWrite::active), json::field("text", &FieldWrite::text),
                      json::field("whole", &FieldWrite::whole));
}
constexpr auto describe_json(json::Tag<FieldKind>) {
  return json::choices<FieldKind>("none", "text", "password", "terminal");
}
constexpr auto describe_json(json::Tag<WriteTarget>) {
  return json::record("WriteTarget", json::field("kind", &WriteTarget::kind),
                      json::field("whole_value_set", &WriteTarget::whole_value_set),
                      json::field("gtk_text_view", &WriteTarget::gtk_text_view));
}

void add_field_calls(atspi_helper::CallTable& calls);

}  // namespace zanvel::platform::field
