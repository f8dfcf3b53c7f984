// The lessons phases' pass rules at their edges, their summary lines, and the phases run end to
// end against a drawing engine double whose snapshots are generated PNG files.
#include "app/selftest/lessons_verify.h"

#include <deque>
#include <fstream>

#include <gtest/gtest.h>

#include "core/desktop/memory_ports.h"
#include "core/runtime/testing.h"
#include "core/screen/lessons/lesson_files.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::selftest::lessons_verify {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const Lines kSaid{"First I circle the button and name it.", "Then I leave a note beside it."};

// A 320 x 200 picture of one grey with a white block over the top-left quarter when `marked`,
// or over its top-left `mark_w` x `mark_h` pixels when those are given.
screen::Bytes picture(std::uint8_t grey, bool marked, std::uint32_t mark_w = 160, std::uint32_t mark_h = 100) {
  constexpr std::uint32_t w = 320, h = 200;
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4, grey);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
      if (marked && x < mark_w && y < mark_h) p[0] = p[1] = p[2] = 255;
      p[3] = 255;
    }
  }
  return *screen::encode_png(rgba, w, h);
}

class FakeInk : public screen::lessons::InkSink {
 public:
  std::string debug_name() const override { return "FakeInk"; }
  bool available() override { return true; }
  bool begin(const screen::lessons::InkBegin&) override {
    ++begins;
    return begin_result;
  }
  void feed(const std::string& code, bool done) override {
    if (done) fed.push_back(code);
  }
  void line_start(std::uint64_t i) override { started.push_back(i); }
  void line_end(std::uint64_t i) override { ended.push_back(i); }
  void finish() override { ++finishes; }
  void clear() override { ++clears; }
  boost::asio::awaitable<Lines> lines(runtime::Clock::duration) override { co_return said; }
  boost::asio::awaitable<Errors> done(runtime::Clock::duration) override { co_return errors; }
  boost::asio::awaitable<bool> capture_png(std::string path) override {
    if (shots.empty()) co_return false;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(shots.front().data()),
                                                static_cast<std::streamsize>(shots.front().size()));
    shots.pop_front();
    co_return true;
  }

  bool begin_result = true;
  Lines said = kSaid;
  Errors errors = Lines{};
  std::deque<screen::Bytes> shots;
  std::vector<std::string> fed;
  std::vector<std::uint64_t> started, ended;
  int begins = 0, finishes = 0, clears = 0;
};

FirstPhase good_first() { return {kSaid, Lines{}, true, 3, 4, true, 0.05}; }
ReplayPhase good_replay() { return {kSaid, Lines{}, true, 0.0}; }
CubePhase good_cube() { return {nlohmann::json{{"ok", true}}, Lines{}, true, 0.1, 3, 5}; }

TEST(LessonPassRules, HoldAtTheirEdges) {
  struct Case {
    const char* name;
    std::function<void(FirstPhase&, ReplayPhase&, CubePhase&)> change;
    bool first, replay, cube;
  };
  const Case cases[] = {
      {"all good", [](auto&, auto&, auto&) {}, true, true, true},
      {"inked 0.004 fails", [](FirstPhase& f, ReplayPhase&, CubePhase& c) { f.inked = c.inked = 0.004; }, false, true, false},
      {"inked 0.0041 passes", [](FirstPhase& f, ReplayPhase&, CubePhase& c) { f.inked = c.inked = 0.0041; }, true, true, true},
      {"diff 0.1 fails", [](FirstPhase&, ReplayPhase& r, CubePhase&) { r.diff = 0.1; }, true, false, true},
      {"diff 0.0999 passes", [](FirstPhase&, ReplayPhase& r, CubePhase&) { r.diff = 0.0999; }, true, true, true},
      {"two new lessons after the first", [](FirstPhase& f, ReplayPhase&, CubePhase&) { f.count_after = 5; }, false, true, true},
      {"one new lesson in all", [](FirstPhase&, ReplayPhase&, CubePhase& c) { c.total = 4; }, true, true, false},
      {"three new lessons in all", [](FirstPhase&, ReplayPhase&, CubePhase& c) { c.total = 6; }, true, true, false},
      {"no report", [](FirstPhase& f, ReplayPhase& r, CubePhase& c) { f.errors = r.errors = c.errors = std::nullopt; }, false, false, false},
      {"one error", [](FirstPhase& f, ReplayPhase& r, CubePhase& c) { f.errors = r.errors = c.errors = Lines{"x"}; }, false, false, false},
      {"one line", [](FirstPhase& f, ReplayPhase& r, CubePhase&) { f.lines = r.lines = {kSaid[0]}; }, false, false, true},
      {"snapshots not saved", [](FirstPhase& f, ReplayPhase& r, CubePhase& c) { f.saved = r.saved = c.saved = false; }, false, false, false},
      {"ok as text", [](FirstPhase&, ReplayPhase&, CubePhase& c) { c.reply = {{"ok", "true"}}; }, true, true, false},
      {"record not matched", [](FirstPhase& f, ReplayPhase&, CubePhase&) { f.record_ok = false; }, false, true, true},
  };
  for (const Case& c : cases) {
    FirstPhase f = good_first();
    ReplayPhase r = good_replay();
    CubePhase cube = good_cube();
    c.change(f, r, cube);
    EXPECT_EQ(passes(f), c.first) << c.name;
    EXPECT_EQ(passes(r, kSaid), c.replay) << c.name;
    EXPECT_EQ(passes(cube), c.cube) << c.name;
  }
  ReplayPhase other = good_replay();
  other.lines = {kSaid[1], kSaid[0]};
  EXPECT_FALSE(passes(other, kSaid)) << "the same lines in another order";
}

TEST(LessonPassRules, SummariesPrintDebugForms) {
  EXPECT_EQ(errors_text(std::nullopt), "None");
  EXPECT_EQ(errors_text(Lines{}), "Some([])");
  EXPECT_EQ(errors_text(Lines{"a \"b\"", "c"}), R"(Some(["a \"b\"", "c"]))");
  CubePhase cube = good_cube();
  cube.inked = 0.11614;
  EXPECT_EQ(summary(cube), "lessons: 3d ok=Some(Bool(true)) errors=Some([]) saved_3d=true inked_3d=0.1161 saved_total=5");
  cube.reply = nlohmann::json{{"error", "Drawing is off"}};
  cube.errors = std::nullopt;
  EXPECT_EQ(summary(cube), "lessons: 3d ok=None errors=None saved_3d=true inked_3d=0.1161 saved_total=5");
  FirstPhase first = good_first();
  first.count_after = 2;
  EXPECT_EQ(summary(first), "lessons: first lines=2 errors=Some([]) saved_a=true count_delta=0 inked=0.0500");
  EXPECT_EQ(summary(good_replay()), "lessons: replay lines=2 errors=Some([]) saved_b=true diff=0.0000");
}

class LessonPhases : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    port_->set_displays({{"screen", {0, 0, 1920, 1080}, 1.0, 1}});
    context_.emplace(folder_, std::make_shared<screen::ScreenService>(port_, nullptr), ink_,
                     std::make_shared<screen::lessons::Scripted3DModel>(), *runtime_);
  }

  std::optional<Lines> verify_now() {
    auto run = runtime::testing::run_bounded(
        *runtime_, verify(*context_, *ink_, baseline_, scratch_ / "first.png", scratch_ / "replay.png", 0), 30s);
    EXPECT_TRUE(run) << run.error();
    return run ? *run : std::nullopt;
  }

  util::testing::ScratchDir scratch_;
  fs::path folder_ = scratch_ / "lessons";
  std::shared_ptr<desktop::MemoryScreen> port_ = std::make_shared<desktop::MemoryScreen>();
  std::shared_ptr<FakeInk> ink_ = std::make_shared<FakeInk>();
  std::optional<screen::lessons::LessonsContext> context_;
  screen::Bytes baseline_ = picture(20, false);
};

TEST_F(LessonPhases, TheFirstLessonIsSavedReplayedAndTheCubeAddsASecondLesson) {
  ink_->shots = {picture(20, true), picture(20, true), picture(20, true)};
  auto lines = verify_now();
  ASSERT_EQ(lines, kSaid);
  ASSERT_EQ(ink_->fed.size(), 2u) << "the lesson, then its replay";
  EXPECT_EQ(ink_->fed[0], kLessonProgram);
  EXPECT_EQ(ink_->fed[1], kLessonProgram);
  EXPECT_EQ(ink_->started, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(ink_->ended, ink_->started);
  EXPECT_EQ(ink_->finishes, 1);
  EXPECT_TRUE(newest_is_first_lesson(folder_, kSaid));

  ink_->said = {"Here is a 3D cube standing on its base."};
  auto cube = runtime::testing::run_bounded(*runtime_, check_3d(*context_, *ink_, baseline_, scratch_ / "3d.png", 0), 30s);
  ASSERT_TRUE(cube) << cube.error();
  EXPECT_TRUE(*cube);
  EXPECT_EQ(screen::lessons::list_lessons(folder_).size(), 2u);
  EXPECT_EQ(ink_->clears, 2);
}

TEST_F(LessonPhases, AnEngineThatDoesNotBeginOrAnUnchangedScreenEndsBeforeTheReplay) {
  ink_->begin_result = false;
  ink_->shots = {picture(20, true)};
  EXPECT_FALSE(verify_now());
  EXPECT_TRUE(ink_->fed.empty());
  EXPECT_EQ(ink_->clears, 0) << "no replay";

  ink_->begin_result = true;
  ink_->shots = {picture(20, false)};
  EXPECT_FALSE(verify_now()) << "nothing drawn";
  EXPECT_EQ(ink_->clears, 0);
}

TEST_F(LessonPhases, AReplayThatDrawsNothingFailsEvenForADrawingThatCoversLittleOfTheScreen) {
  const screen::Bytes small = picture(20, true, 24, 16);
  ink_->shots = {small, picture(20, false)};
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(verify_now());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("inked=0.0060"), std::string::npos) << err;
  EXPECT_NE(err.find("diff=1.0000"), std::string::npos) << err;
}

TEST_F(LessonPhases, AReplayOfASmallDrawingThatDrawsItAgainPasses) {
  const screen::Bytes small = picture(20, true, 24, 16);
  ink_->shots = {small, small};
  EXPECT_TRUE(verify_now());
}

TEST_F(LessonPhases, AReplayThatLooksOtherwiseFails) {
  ink_->shots = {picture(20, true), picture(200, false)};
  EXPECT_FALSE(verify_now());
  EXPECT_EQ(ink_->clears, 1);
}

}  // namespace
}  // namespace zanvel::selftest::lessons_verify
