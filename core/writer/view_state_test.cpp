#include "core/writer/view_state.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/util/read_file.h"
#include "build_paths.h"

namespace zanvel::writer {
namespace {

TEST(WriterViewJson, DefaultValue) {
  EXPECT_EQ(write_state(WriterViewState{}),
            R"({"mode":{"kind":"hidden"},"anchor":null,"fieldFace":{"visible":false,"anchor":null,"caret":null,)"
            R"("phase":"idle","micClosed":false,"micLevel":0.0,"outLevel":0.0}})");
}

TEST(WriterViewJson, ModesAndNonFiniteNumbers) {
  WriterViewState state;
  state.anchor = desktop::Rect{100, 200, 300, 40};
  state.face_anchor = state.anchor;
  state.caret = ViewPoint{140, std::numeric_limits<double>::quiet_NaN()};
  state.face_visible = true;
  state.phase = FacePhase::Listening;
  state.mic_level = std::numeric_limits<float>::infinity();
  state.mode = EditMode{"hint", {{"reply to vorn", true}, {"Formal?", false}}, "Formal?", 0.5f, true, false};
  EXPECT_EQ(write_state(state),
            R"({"mode":{"kind":"edit","hint":"hint","listening":true,"transcribing":false,"mic_level":0.5,)"
            R"("clarify_messages":[{"fromUser":true,"text":"reply to vorn"},{"fromUser":false,"text":"Formal?"}],)"
            R"("clarify_question":"Formal?"},"anchor":{"x":100.0,"y":200.0,"width":300.0,"height":40.0},)"
            R"("fieldFace":{"visible":true,"anchor":{"x":100.0,"y":200.0,"width":300.0,"height":40.0},)"
            R"("caret":{"x":140.0,"y":null},"phase":"listening","micClosed":false,"micLevel":null,"outLevel":0.0}})");

  state.mode = EditMode{"hint", {}, std::nullopt, 0, false, false};
  const std::string edit = write_state(state);
  EXPECT_NE(edit.find(R"("clarify_messages":[],"clarify_question":null)"), std::string::npos);
  state.mode = StatusMode{"No text to write."};
  EXPECT_TRUE(write_state(state).starts_with(R"({"mode":{"kind":"status","text":"No text to write."},)"));
  state.mode = ThinkingMode{};
  EXPECT_TRUE(write_state(state).starts_with(R"({"mode":{"kind":"thinking"},)"));
}

// The pages' tests read the same file.
TEST(WriterViewJson, MatchesThePagesFixture) {
  WriterViewState state;
  state.anchor = desktop::Rect{100, 300, 200, 20};
  state.face_anchor = state.anchor;
  state.caret = ViewPoint{140, 310};
  state.face_visible = true;
  state.phase = FacePhase::Listening;
  state.mic_level = 0.5f;
  state.mode = EditMode{"Listening \u00B7 Tap Right Ctrl to send, say nothing to let me guess",
                        {{"reply to vorn", true}, {"Formal or casual?", false}},
                        "Formal or casual?",
                        0.5f,
                        true,
                        false};
  auto fixture = util::read_file_if_present(
      std::string(ZANVEL_SOURCE_DIR) + "/ui/src/views/writer/writer-state.fixture.json");
  ASSERT_TRUE(fixture && *fixture);
  std::string expected = **fixture;
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(write_state(state), expected);
}

}  // namespace
}  // namespace zanvel::writer
