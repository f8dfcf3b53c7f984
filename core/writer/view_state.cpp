#include "core/writer/view_state.h"

#include <array>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanvel::writer {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 7> kPhaseNames = {"idle",     "connecting", "listening", "thinking",
                                                         "speaking", "acting",     "error"};

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json rect(const std::optional<desktop::Rect>& r) {
  if (!r) return nullptr;
  return Json{{"x", number(r->x)}, {"y", number(r->y)}, {"width", number(r->width)}, {"height", number(r->height)}};
}

Json point(const std::optional<ViewPoint>& p) {
  if (!p) return nullptr;
  return Json{{"x", number(p->x)}, {"y", number(p->y)}};
}

Json edit_mode(const EditMode& edit) {
  Json messages = Json::array();
  for (const auto& m : edit.clarify_messages) messages.push_back(Json{{"fromUser", m.from_user}, {"text", m.text}});
  return Json{{"kind", "edit"},
              {"hint", edit.hint},
              {"listening", edit.listening},
              {"transcribing", edit.transcribing},
              {"mic_level", number(edit.mic_level)},
              {"clarify_messages", std::move(messages)},
              {"clarify_question", edit.clarify_question ? Json(*edit.clarify_question) : Json(nullptr)}};
}

Json mode(const WriterMode& mode) {
  if (const auto* edit = std::get_if<EditMode>(&mode)) return edit_mode(*edit);
  if (const auto* status = std::get_if<StatusMode>(&mode)) return Json{{"kind", "status"}, {"text", status->text}};
  if (std::holds_alternative<ThinkingMode>(mode)) return Json{{"kind", "thinking"}};
  return Json{{"kind", "hidden"}};
}

}  // namespace

std::string write_state(const WriterViewState& state) {
  const Json face{{"visible", state.face_visible},
                  {"anchor", rect(state.face_anchor)},
                  {"caret", point(state.caret)},
                  {"phase", kPhaseNames[static_cast<std::size_t>(state.phase)]},
                  {"micClosed", state.mic_closed},
                  {"micLevel", number(state.mic_level)},
                  {"outLevel", number(state.out_level)}};
  const Json out{{"mode", mode(state.mode)}, {"anchor", rect(state.anchor)}, {"fieldFace", face}};
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zanvel::writer
