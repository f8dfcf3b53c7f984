#include "app/writer_bridge/face.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "core/settings/settings_store.h"
#include "core/writer/field.h"

namespace zanvel::writer_bridge {
namespace {

constexpr double kCaretReach = 180;
constexpr double kCaretLineHeight = 30;

bool shows_face(const std::optional<FieldSeen>& field) {
  if (!field || field->is_password || field->in_own_window) return false;
  return !field->bounds || (field->bounds->width > 0 && field->bounds->height > 0);
}

void mirror(writer::WriterViewState& view, const AgentLook& agent) {
  view.phase = agent.phase;
  view.mic_closed = agent.mic_closed;
  view.mic_level = agent.mic_level;
  view.out_level = agent.out_level;
}

// This program or a process it started (its pages run in web processes of their own).
bool of_this_program(const std::string& window_key) {
  constexpr std::string_view kPrefix = "pid:";
  if (!window_key.starts_with(kPrefix)) return false;
  const std::string number = window_key.substr(kPrefix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), pid);
  if (error != std::errc{} || end != number.data() + number.size() || pid <= 0) return false;
  if (pid == ::getpid()) return true;
  // The parent's pid is the first number after the name's closing parenthesis and the state.
  std::ifstream stat("/proc/" + number + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  return (rest >> state >> parent) && parent == ::getpid();
}

bool beside_fields_on(writer::WriterService& writer) {
  return writer.ports().settings->get_flag(writer::kBesideFieldsSetting).value_or(true);
}

}  // namespace

FieldRead read_field(const std::shared_ptr<desktop::FieldPort>& port) {
  auto field = writer::field::read_port(port);
  if (!field) return {};
  if (!*field) return {std::nullopt, true};
  return {FieldSeen{(*field)->bounds, (*field)->is_password, of_this_program((*field)->window_key)}, true};
}

bool rests_until_focus_moves(const writer::WriterViewState& view, const FieldRead& read, bool beside_fields) {
  if (!beside_fields || !read.known || !std::holds_alternative<writer::HiddenMode>(view.mode)) return false;
  return !read.field || read.field->is_password || read.field->in_own_window;
}

bool steady_beside_field(const writer::WriterViewState& view, const AgentLook& agent) {
  return std::holds_alternative<writer::HiddenMode>(view.mode) && view.face_visible &&
         agent.phase == writer::FacePhase::Idle;
}

void place_field_face(writer::WriterViewState& view, const std::optional<FieldSeen>& field, const AgentLook& agent) {
  view.caret.reset();
  if (!shows_face(field)) {
    view.face_visible = false;
    view.face_anchor.reset();
    mirror(view, AgentLook{});
    return;
  }
  view.face_visible = true;
  view.face_anchor = field->bounds;
  if (const auto& b = field->bounds) {
    view.caret = writer::ViewPoint{b->x + std::min(b->width, kCaretReach),
                                   b->y + std::min(b->height, kCaretLineHeight) * 0.5};
  }
  mirror(view, agent.phase == writer::FacePhase::Idle ? AgentLook{} : agent);
}

writer::WriterViewState place_tick_face(writer::WriterService& writer, const std::optional<FieldSeen>& field,
                                        const AgentLook& agent) {
  auto view = writer.with_state([&](writer::WriterState& state) {
    const bool beside_fields = beside_fields_on(writer);
    if (beside_fields && std::holds_alternative<writer::HiddenMode>(state.view.mode)) {
      place_field_face(state.view, field, agent);
    } else {
      writer.place_face(state);
    }
    return state.view;
  });
  writer.publish(view);
  return view;
}

writer::WriterViewState face_tick(writer::WriterService& writer, const AgentLook& agent) {
  return face_tick_with_rest(writer, agent).view;
}

FaceTickResult face_tick_with_rest(writer::WriterService& writer, const AgentLook& agent) {
  const FieldRead read = read_field(writer.ports().field);
  writer::WriterViewState view = place_tick_face(writer, read.field, agent);
  const bool beside_fields = beside_fields_on(writer);
  const bool rests = rests_until_focus_moves(view, read, beside_fields);
  const bool steady = beside_fields && read.known && steady_beside_field(view, agent);
  return {std::move(view), rests, steady};
}

}  // namespace zanvel::writer_bridge
