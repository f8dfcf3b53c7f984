#include "app/selftest/writer_shots.h"

#include <iostream>

#include "app/selftest/shots.h"

namespace zanvel::selftest::writer_shots {

desktop::Rect view_or_fallback(const std::optional<desktop::Rect>& view, const desktop::Rect& display) {
  if (view) return *view;
  return {display.x + 240, display.y + 260, 490, 140};
}

writer::WriterViewState edit_bar_state(const desktop::Rect& view) {
  writer::WriterViewState state;
  writer::EditMode edit;
  edit.hint = std::string(kEditBarHint);
  state.mode = edit;
  state.anchor = view;
  state.face_visible = true;
  state.face_anchor = view;
  state.caret = writer::ViewPoint{view.x + 40, view.y + view.height / 2};
  state.phase = writer::FacePhase::Idle;
  return state;
}

writer::WriterViewState written_reply_state(const desktop::Rect& view) {
  writer::WriterViewState state;
  state.mode = writer::HiddenMode{};
  state.face_visible = true;
  state.face_anchor = view;
  state.caret = writer::ViewPoint{view.x + 180, view.y + 15};
  state.phase = writer::FacePhase::Speaking;
  state.out_level = 0.45f;
  return state;
}

bool capture_shot(desktop::ScreenPort& screen, std::uint32_t display, const std::filesystem::path& path) {
  auto frame = screen.capture_with_own_windows({display, false, true});
  if (!frame) {
    std::cerr << "writer shots: capture failed for " << path.string() << std::endl;
    return false;
  }
  auto written = shots::write_png(path, frame->pixel_width, frame->pixel_height, frame->pixels);
  if (!written) {
    std::cerr << "writer shots: " << written.error() << std::endl;
    return false;
  }
  return true;
}

}  // namespace zanvel::selftest::writer_shots
