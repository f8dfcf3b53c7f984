// WriterViewState: the whole visible writer state, the bar and the face beside the field, and
// its JSON form as the overlay pages read it. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/desktop/records.h"

namespace zanvel::writer {

struct ClarifyMessage {
  std::string text;
  bool from_user = false;
  friend bool operator==(const ClarifyMessage&, const ClarifyMessage&) = default;
};

struct HiddenMode {
  friend bool operator==(const HiddenMode&, const HiddenMode&) = default;
};

struct EditMode {
  std::string hint;
  std::vector<ClarifyMessage> clarify_messages;
  std::optional<std::string> clarify_question;
  float mic_level = 0;
  bool listening = false;
  bool transcribing = false;
  friend bool operator==(const EditMode&, const EditMode&) = default;
};

struct ThinkingMode {
  friend bool operator==(const ThinkingMode&, const ThinkingMode&) = default;
};

struct StatusMode {
  std::string text;
  friend bool operator==(const StatusMode&, const StatusMode&) = default;
};

using WriterMode = std::variant<HiddenMode, EditMode, ThinkingMode, StatusMode>;

enum class FacePhase : std::uint8_t { Idle = 0, Connecting, Listening, Thinking, Speaking, Acting, Error };

struct ViewPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

struct WriterViewState {
  std::optional<desktop::Rect> anchor;
  std::optional<desktop::Rect> face_anchor;
  std::optional<ViewPoint> caret;
  float mic_level = 0;
  float out_level = 0;
  bool face_visible = false;
  bool mic_closed = false;
  FacePhase phase = FacePhase::Idle;
  WriterMode mode = HiddenMode{};
  friend bool operator==(const WriterViewState&, const WriterViewState&) = default;
};

// The compact JSON of "writer-state"; numbers that are not finite are written as null.
std::string write_state(const WriterViewState& state);

}  // namespace zanvel::writer
