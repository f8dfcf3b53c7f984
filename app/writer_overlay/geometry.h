// Where the writer bar and the field face stand: the bar's size and corner by the writer's mode
// and anchor, and the face's corner beside the bar, its anchor or a fixed place. Pure.
#pragma once

#include <optional>

#include "core/desktop/records.h"
#include "core/writer/view_state.h"

namespace zanvel::writer_overlay {

inline constexpr int kFaceWidth = 28;
inline constexpr int kFaceHeight = 18;
inline constexpr int kPanelInset = 6;

struct Corner {
  double x = 0;
  double y = 0;
  friend bool operator==(const Corner&, const Corner&) = default;
};

struct PanelPlacement {
  int width = 0;
  int height = 0;
  bool takes_clicks = false;
  bool takes_focus = false;
  Corner corner;
  friend bool operator==(const PanelPlacement&, const PanelPlacement&) = default;
};

// A display's area in screen pixels, for centring the bar without an anchor.
using Area = desktop::Rect;

// The bar for every mode but hidden (none then). Without an anchor the bar centres on `display`,
// 140 px from its top.
std::optional<PanelPlacement> place_panel(const writer::WriterMode& mode, const std::optional<desktop::Rect>& anchor,
                                          const Area& display);

// The face's reference: a left edge, a top and a height.
struct FaceReference {
  double x = 0;
  double y = 0;
  double height = 0;
};

// The reference of a bar placed in edit mode: its content origin and height.
FaceReference panel_reference(const PanelPlacement& panel);

// The face's corner left of `reference`; where the screen's edge leaves no room there, above it
// (below it at the top edge); the fixed corner (700, 220) without one.
Corner face_corner(const std::optional<FaceReference>& reference);

}  // namespace zanvel::writer_overlay
