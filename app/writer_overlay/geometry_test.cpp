#include "app/writer_overlay/geometry.h"

#include <gtest/gtest.h>

namespace zanvel::writer_overlay {
namespace {

const Area kDisplay{0, 0, 1920, 1080};

TEST(WriterPanelPlacement, SizesAndCornersByMode) {
  struct Case {
    const char* name;
    writer::WriterMode mode;
    std::optional<desktop::Rect> anchor;
    PanelPlacement expected;
  };
  const writer::EditMode asking{"hint", {}, "Formal?", 0, false, false};
  const Case cases[] = {
      {"edit above the anchor", writer::EditMode{}, desktop::Rect{100, 300, 200, 20}, {332, 74, true, true, {94, 227}}},
      {"edit below an anchor near the top", writer::EditMode{}, desktop::Rect{100, 40, 200, 20},
       {332, 74, true, true, {94, 59}}},
      {"question", asking, desktop::Rect{100, 600, 200, 20}, {352, 262, true, true, {94, 339}}},
      {"anchor left of the screen", writer::StatusMode{"Done."}, desktop::Rect{-50, 300, 200, 20},
       {320, 44, false, false, {-2, 257}}},
      {"thinking without an anchor", writer::ThinkingMode{}, std::nullopt, {46, 44, true, false, {937, 140}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_panel(c.mode, c.anchor, kDisplay), c.expected) << c.name;
  }
}

// A status notice is never cut: the bar widens to the whole text, and past the widest the
// display allows it wraps and grows a line at a time.
TEST(WriterPanelPlacement, TheStatusBarHoldsTheWholeNotice) {
  const auto status = [](std::string text, const Area& display) {
    return place_panel(writer::StatusMode{std::move(text)}, std::nullopt, display).value();
  };
  const std::string no_device = "Zanvel can't use the microphone or speaker: no default input endpoint";
  EXPECT_EQ(status("Done.", kDisplay).width, 320);
  const PanelPlacement wide = status(no_device, kDisplay);
  EXPECT_EQ(wide.width, 54 + 8 * static_cast<int>(no_device.size()));
  EXPECT_EQ(wide.height, 44);
  const PanelPlacement wrapped = status(no_device + " " + no_device, Area{0, 0, 600, 800});
  EXPECT_EQ(wrapped.width, 592);
  EXPECT_EQ(wrapped.height, 44 + 3 * 16);
  EXPECT_FALSE(wrapped.takes_clicks);
}

TEST(WriterPanelPlacement, HiddenHasNoPanelAndCentringFollowsTheDisplay) {
  EXPECT_FALSE(place_panel(writer::HiddenMode{}, desktop::Rect{1, 2, 3, 4}, kDisplay));
  auto panel = place_panel(writer::StatusMode{}, std::nullopt, Area{1920, 0, 1280, 1024});
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->corner, (Corner{1920 + 480, 140}));
}

TEST(WriterFaceCorner, BesideItsReference) {
  EXPECT_EQ(face_corner(FaceReference{500, 400, 60}), (Corner{467, 406}));
  // Without room at the screen's left edge the face goes above the field, or below it at the top,
  // never over the text.
  EXPECT_EQ(face_corner(FaceReference{10, 400, 20}), (Corner{10, 379}));
  EXPECT_EQ(face_corner(FaceReference{0, 400, 20}), (Corner{2, 379}));
  EXPECT_EQ(face_corner(FaceReference{20, 10, 20}), (Corner{20, 33}));
  EXPECT_EQ(face_corner(FaceReference{35, 400, 20}), (Corner{2, 401}));
  EXPECT_EQ(face_corner(FaceReference{100, 0, 10}), (Corner{67, 4}));
  EXPECT_EQ(face_corner(std::nullopt), (Corner{700, 220}));
  auto panel = place_panel(writer::EditMode{}, desktop::Rect{100, 300, 200, 20}, kDisplay);
  ASSERT_TRUE(panel);
  EXPECT_EQ(face_corner(panel_reference(*panel)), (Corner{67, 239}));
}

}  // namespace
}  // namespace zanvel::writer_overlay
