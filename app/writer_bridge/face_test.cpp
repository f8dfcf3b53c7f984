#include "app/writer_bridge/face.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/desktop/memory_ports.h"
#include "core/writer/writer_fixture_for_tests.h"

namespace zanvel::writer_bridge {
namespace {

using writer::FacePhase;

const AgentLook kSpeaking{FacePhase::Speaking, true, 0.25f, 0.75f};
const desktop::Rect kField{100, 200, 400, 20};

TEST(WriterFieldFace, HiddenWithoutAFieldToSitBeside) {
  struct Case {
    const char* name;
    std::optional<FieldSeen> field;
  };
  const Case cases[] = {
      {"no field", std::nullopt},
      {"password field", FieldSeen{kField, true}},
      {"a field of the program's own window", FieldSeen{kField, false, true}},
      {"flat field", FieldSeen{desktop::Rect{100, 200, 400, 0}, false}},
      {"narrow field", FieldSeen{desktop::Rect{100, 200, -1, 20}, false}},
  };
  for (const Case& c : cases) {
    writer::WriterViewState view;
    view.face_visible = true;
    view.face_anchor = kField;
    view.caret = writer::ViewPoint{1, 2};
    view.phase = FacePhase::Listening;
    view.out_level = 0.5f;
    place_field_face(view, c.field, kSpeaking);
    EXPECT_FALSE(view.face_visible) << c.name;
    EXPECT_FALSE(view.face_anchor) << c.name;
    EXPECT_FALSE(view.caret) << c.name;
    EXPECT_EQ(view.phase, FacePhase::Idle) << c.name;
    EXPECT_FALSE(view.mic_closed) << c.name;
    EXPECT_EQ(view.out_level, 0) << c.name;
  }
}

TEST(WriterFieldFace, BesideTheFocusedFieldMirroringTheAgentUnlessIdle) {
  writer::WriterViewState view;
  place_field_face(view, FieldSeen{kField, false}, kSpeaking);
  EXPECT_TRUE(view.face_visible);
  EXPECT_EQ(view.face_anchor, kField);
  EXPECT_EQ(view.caret, (writer::ViewPoint{280, 210}));
  EXPECT_EQ(view.phase, FacePhase::Speaking);
  EXPECT_TRUE(view.mic_closed);
  EXPECT_FLOAT_EQ(view.mic_level, 0.25f);
  EXPECT_FLOAT_EQ(view.out_level, 0.75f);

  place_field_face(view, FieldSeen{desktop::Rect{10, 20, 90, 60}, false}, AgentLook{FacePhase::Idle, true, 0.5f, 0.5f});
  EXPECT_EQ(view.caret, (writer::ViewPoint{100, 35}));
  EXPECT_EQ(view.phase, FacePhase::Idle);
  EXPECT_FALSE(view.mic_closed);
  EXPECT_EQ(view.mic_level, 0);

  place_field_face(view, FieldSeen{std::nullopt, false}, kSpeaking);
  EXPECT_TRUE(view.face_visible);
  EXPECT_FALSE(view.face_anchor);
  EXPECT_FALSE(view.caret);
}

TEST(WriterFieldFace, RestsUntilTheFocusMovesOnlyWhenTheReadKnewOfNoFaceToShow) {
  struct Case {
    const char* name;
    writer::WriterMode mode;
    FieldRead read;
    bool beside_fields;
    bool rests;
  };
  const Case cases[] = {
      {"no field", writer::HiddenMode{}, {std::nullopt, true}, true, true},
      {"a password field", writer::HiddenMode{}, {FieldSeen{kField, true}, true}, true, true},
      {"a field of the program's own window", writer::HiddenMode{}, {FieldSeen{kField, false, true}, true}, true, true},
      {"a field the face sits beside", writer::HiddenMode{}, {FieldSeen{kField, false}, true}, true, false},
      {"a flat field, which may grow", writer::HiddenMode{}, {FieldSeen{desktop::Rect{1, 2, 3, 0}, false}, true}, true,
       false},
      {"a failed read", writer::HiddenMode{}, {std::nullopt, false}, true, false},
      {"the face beside fields switched off", writer::HiddenMode{}, {std::nullopt, true}, false, false},
      {"the writer bar shown", writer::ThinkingMode{}, {std::nullopt, true}, true, false},
  };
  for (const Case& c : cases) {
    writer::WriterViewState view;
    view.mode = c.mode;
    EXPECT_EQ(rests_until_focus_moves(view, c.read, c.beside_fields), c.rests) << c.name;
  }
}

TEST(WriterFieldFace, FieldsOfThisProgramAndOfTheProcessesItStartedAreItsOwn) {
  // A process this program started, as its web processes are.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  struct Case {
    std::string window_key;
    bool own;
  };
  const Case cases[] = {
      {"pid:" + std::to_string(::getpid()), true},
      {"pid:" + std::to_string(child), true},
      {"pid:" + std::to_string(::getppid()), false},
      {"pid:1", false},
      {"pid:", false},
      {"pid:12x", false},
      {"window:0x1c00007", false},
  };
  auto port = std::make_shared<desktop::MemoryField>();
  for (const Case& c : cases) {
    desktop::FocusedField field;
    field.bounds = kField;
    field.window_key = c.window_key;
    port->set_field(field);
    const FieldRead read = read_field(port);
    ASSERT_TRUE(read.field) << c.window_key;
    EXPECT_EQ(read.field->in_own_window, c.own) << c.window_key;
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

class WriterTickFace : public writer::testing::WriterFixtureBase {
 protected:
  void SetUp() override {
    WriterFixtureBase::SetUp();
    make_service(std::make_shared<desktop::MemoryField>());
  }

  void set_view(writer::WriterMode mode) {
    service_->with_state([&](writer::WriterState& state) {
      state.view.mode = std::move(mode);
      state.view.anchor = desktop::Rect{10, 20, 300, 40};
    });
  }
};

TEST_F(WriterTickFace, ModesAndTheSetting) {
  struct Case {
    const char* name;
    writer::WriterMode mode;
    bool beside_fields;
    bool visible;
  };
  const writer::EditMode listening{"hint", {}, std::nullopt, 0.4f, true, false};
  const Case cases[] = {
      {"hidden by a field", writer::HiddenMode{}, true, true},
      {"edit", listening, true, true},
      {"thinking", writer::ThinkingMode{}, true, false},
      {"status", writer::StatusMode{"Done."}, true, false},
      {"hidden, setting off", writer::HiddenMode{}, false, false},
      {"edit, setting off", listening, false, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(settings_->set(std::string(writer::kBesideFieldsSetting), nlohmann::json(c.beside_fields)));
    set_view(c.mode);
    const auto view = place_tick_face(*service_, FieldSeen{kField, false}, kSpeaking);
    EXPECT_EQ(view.face_visible, c.visible) << c.name;
    EXPECT_EQ(service_->subscribe().borrow(), view) << c.name;
  }
}

TEST_F(WriterTickFace, EditModeFollowsTheEditedFieldAndListening) {
  set_view(writer::EditMode{"hint", {}, std::nullopt, 0.4f, true, false});
  const auto view = place_tick_face(*service_, FieldSeen{kField, false}, kSpeaking);
  EXPECT_EQ(view.face_anchor, view.anchor);
  EXPECT_EQ(view.caret, (writer::ViewPoint{50, 40}));
  EXPECT_EQ(view.phase, FacePhase::Listening);
  EXPECT_FLOAT_EQ(view.mic_level, 0.4f);
  EXPECT_EQ(view.out_level, 0);
  EXPECT_FALSE(view.mic_closed);
}

TEST_F(WriterTickFace, PublishesEveryTickEvenUnchanged) {
  auto views = service_->subscribe();
  const auto first = place_tick_face(*service_, std::nullopt, AgentLook{});
  ASSERT_TRUE(views.has_changed());
  (void)views.borrow_and_update();
  EXPECT_EQ(place_tick_face(*service_, std::nullopt, AgentLook{}), first);
  EXPECT_TRUE(views.has_changed());
}

}  // namespace
}  // namespace zanvel::writer_bridge
