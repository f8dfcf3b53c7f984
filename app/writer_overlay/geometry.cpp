#include "app/writer_overlay/geometry.h"

#include <algorithm>
#include <string>
#include <variant>

namespace zanvel::writer_overlay {
namespace {

constexpr double kGap = 5;
constexpr double kScreenMargin = 4;
constexpr double kTopWithoutAnchor = 140;
constexpr double kFaceEdgeGap = 2;
constexpr double kFaceFieldGap = 3;

// The status chip's text is 12 px: its width is counted at 8 px a byte, above the average of
// its letters, so that the estimate errs wide; the window's room the chip leaves empty is
// transparent and takes no clicks.
constexpr int kStatusWidth = 320;
constexpr int kStatusHeight = 44;
constexpr int kStatusAroundText = 2 * kPanelInset + 4 + 30 + 2 + 6;  // insets, padding, face, gap, margin
constexpr int kStatusByteWidth = 8;
constexpr int kStatusLineHeight = 16;
constexpr int kStatusMaxWidth = 720;

// As wide as the whole text, up to the widest the display allows; beyond that the text wraps and
// each line it may take (one more than counted, for the words that do not break evenly) adds one.
PanelPlacement status_size(const std::string& text, const Area& display) {
  const int text_width = static_cast<int>(text.size()) * kStatusByteWidth;
  const int widest = std::max(kStatusWidth, std::min(kStatusMaxWidth, static_cast<int>(display.width - 2 * kScreenMargin)));
  const int width = std::clamp(kStatusAroundText + text_width, kStatusWidth, widest);
  const int room = width - kStatusAroundText;
  const int lines = text_width <= room ? 1 : (text_width + room - 1) / room + 1;
  return {width, kStatusHeight + (lines - 1) * kStatusLineHeight, false, false, {}};
}

PanelPlacement panel_size(const writer::WriterMode& mode, const Area& display) {
  if (const auto* edit = std::get_if<writer::EditMode>(&mode)) {
    if (edit->clarify_question) return {352, 262, true, true, {}};
    return {332, 74, true, true, {}};
  }
  if (std::holds_alternative<writer::ThinkingMode>(mode)) return {46, 44, true, false, {}};
  return status_size(std::get<writer::StatusMode>(mode).text, display);
}

Corner corner_by_anchor(const desktop::Rect& anchor, int height) {
  const double content_height = height - 2 * kPanelInset;
  const double left = std::max(anchor.x, kScreenMargin);
  double top = anchor.y - content_height - kGap;
  if (top < kScreenMargin) top = anchor.y + anchor.height + kGap;
  return {left - kPanelInset, top - kPanelInset};
}

}  // namespace

std::optional<PanelPlacement> place_panel(const writer::WriterMode& mode, const std::optional<desktop::Rect>& anchor,
                                          const Area& display) {
  if (std::holds_alternative<writer::HiddenMode>(mode)) return std::nullopt;
  PanelPlacement panel = panel_size(mode, display);
  panel.corner = anchor ? corner_by_anchor(*anchor, panel.height)
                        : Corner{display.x + (display.width - panel.width) / 2, display.y + kTopWithoutAnchor};
  return panel;
}

FaceReference panel_reference(const PanelPlacement& panel) {
  return {panel.corner.x + kPanelInset, panel.corner.y + kPanelInset,
          static_cast<double>(panel.height - 2 * kPanelInset)};
}

Corner face_corner(const std::optional<FaceReference>& reference) {
  if (!reference) return {700, 220};
  const double left = reference->x - 33;
  if (left >= kFaceEdgeGap) {
    return {left, std::max(reference->y + std::min(reference->height, 30.0) / 2 - 9, 4.0)};
  }
  // No room left of the field at the screen's edge: above it, or below it at the top edge, never
  // over its first letters.
  const double x = std::max(reference->x, kFaceEdgeGap);
  const double above = reference->y - kFaceHeight - kFaceFieldGap;
  if (above >= 4) return {x, above};
  return {x, reference->y + reference->height + kFaceFieldGap};
}

}  // namespace zanvel::writer_overlay
