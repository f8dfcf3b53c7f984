// The field face of one tick: while the writer bar is hidden, where the small face beside the
// focused field stands, where it looks and what it mirrors of the agent.
#pragma once

#include <optional>

#include "core/desktop/records.h"
#include "core/writer/service.h"
#include "core/writer/view_state.h"

namespace zanvel::writer_bridge {

struct AgentLook {
  writer::FacePhase phase = writer::FacePhase::Idle;
  bool mic_closed = false;
  float mic_level = 0;
  float out_level = 0;
};

// What the tick saw of the focused field; none when no field was found or the read failed.
struct FieldSeen {
  std::optional<desktop::Rect> bounds;
  bool is_password = false;
  bool in_own_window = false;  // a field of this program's own windows (chat, dashboard)
};

// One read of the focused field: what it saw, and whether it saw anything for sure (false when
// the read failed or ran out of time).
struct FieldRead {
  std::optional<FieldSeen> field;
  bool known = false;
};

// Reads the focused field through `port`. Blocks on the read.
FieldRead read_field(const std::shared_ptr<desktop::FieldPort>& port);

// Whether the face may stay as it is until the keyboard focus moves: the writer bar is hidden,
// the face beside fields is on, and the read knew of no field that could show it (none, a
// password field or one of this program's own windows).
bool rests_until_focus_moves(const writer::WriterViewState& view, const FieldRead& read, bool beside_fields);

// Writes the face fields of a hidden-mode `view`: hidden without a field, for a password field,
// a field of the program's own windows or a field without area; otherwise beside the field, mirroring the agent unless it is idle.
void place_field_face(writer::WriterViewState& view, const std::optional<FieldSeen>& field, const AgentLook& agent);

// One tick after the field read, under the writer's mutex: the hidden-mode face by the field
// while "zanvel.face.besideFields" is on, else the writer's own face rule. Publishes the view,
// changed or not, and returns it.
writer::WriterViewState place_tick_face(writer::WriterService& writer, const std::optional<FieldSeen>& field,
                                        const AgentLook& agent);

// One whole tick: reads the focused field through the writer's field port (a failed or timed-out
// read counts as no field), then places the face and publishes as above. Blocks on the read.
writer::WriterViewState face_tick(writer::WriterService& writer, const AgentLook& agent);

// Whether the face beside a field may stay as it is until the field changes: the writer bar is
// hidden, the face stands beside the field and the agent is idle, so that nothing it shows moves
// on its own.
bool steady_beside_field(const writer::WriterViewState& view, const AgentLook& agent);

// The same tick, telling besides whether the face may rest until the focus moves, and whether it
// may rest until the focused field changes.
struct FaceTickResult {
  writer::WriterViewState view;
  bool rests = false;
  bool steady = false;
};
FaceTickResult face_tick_with_rest(writer::WriterService& writer, const AgentLook& agent);

}  // namespace zanvel::writer_bridge
