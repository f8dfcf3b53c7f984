#include "app/selftest/writer_shots.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zanvel::selftest::writer_shots {
namespace {

using nlohmann::json;

TEST(WriterShots, ViewRectangleFallsBackToThePlaceOnTheFirstDisplay) {
  const desktop::Rect display{1920, 0, 1920, 1080};
  EXPECT_EQ(view_or_fallback(desktop::Rect{244, 254, 490, 140}, display), (desktop::Rect{244, 254, 490, 140}));
  const desktop::Rect fallback = view_or_fallback(std::nullopt, display);
  EXPECT_EQ(fallback, (desktop::Rect{2160, 260, 490, 140}));
  const auto caret = edit_bar_state(fallback).caret;
  ASSERT_TRUE(caret);
  EXPECT_EQ(*caret, (writer::ViewPoint{1920 + 280, 330}));
}

TEST(WriterShots, StatesAsThePagesReadThem) {
  const desktop::Rect view{100, 200, 490, 140};
  const json bar = json::parse(writer::write_state(edit_bar_state(view)));
  EXPECT_EQ(bar["mode"]["kind"], "edit");
  EXPECT_EQ(bar["mode"]["hint"], "This draft \u00b7 Hold Right Ctrl to dictate");
  EXPECT_EQ(bar["mode"]["listening"], false);
  EXPECT_EQ(bar["mode"]["clarify_messages"], json::array());
  EXPECT_TRUE(bar["mode"]["clarify_question"].is_null());
  EXPECT_EQ(bar["anchor"]["x"], 100);
  EXPECT_EQ(bar["fieldFace"]["visible"], true);
  EXPECT_EQ(bar["fieldFace"]["phase"], "idle");
  EXPECT_EQ(bar["fieldFace"]["caret"]["x"], 140);
  EXPECT_EQ(bar["fieldFace"]["caret"]["y"], 270);

  const json reply = json::parse(writer::write_state(written_reply_state(view)));
  EXPECT_EQ(reply["mode"]["kind"], "hidden");
  EXPECT_TRUE(reply["anchor"].is_null());
  EXPECT_EQ(reply["fieldFace"]["phase"], "speaking");
  EXPECT_EQ(reply["fieldFace"]["anchor"]["width"], 490);
  EXPECT_EQ(reply["fieldFace"]["caret"]["x"], 280);
  EXPECT_EQ(reply["fieldFace"]["caret"]["y"], 215);
  EXPECT_NEAR(reply["fieldFace"]["outLevel"].get<double>(), 0.45, 1e-6);
}

}  // namespace
}  // namespace zanvel::selftest::writer_shots
