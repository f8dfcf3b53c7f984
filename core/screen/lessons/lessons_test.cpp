// The draw and replay operations over a recording drawing engine, a streaming draw model and a
// pretend display, with the lessons saved into the test's scratch folder.
#include "core/screen/lessons/lessons.h"

#include <fstream>

#include <gtest/gtest.h>

#include "core/desktop/memory_ports.h"
#include "core/json/record.h"
#include "core/runtime/testing.h"
#include "core/screen/desktop_tools.h"
#include "core/screen/lessons/lesson_files.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::screen::lessons {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class RecordingInk : public InkSink {
 public:
  std::string debug_name() const override { return "RecordingInk"; }
  bool available() override { return is_available; }
  bool begin(const InkBegin& wanted) override {
    begins.push_back(wanted);
    return begin_result;
  }
  void feed(const std::string& code, bool done) override { feeds.push_back({code, done}); }
  void line_start(std::uint64_t) override {}
  void line_end(std::uint64_t) override {}
  void finish() override {}
  void clear() override { ++clears; }
  boost::asio::awaitable<Lines> lines(runtime::Clock::duration limit) override {
    line_limits.push_back(limit);
    co_return sentences;
  }
  boost::asio::awaitable<std::optional<Lines>> done(runtime::Clock::duration) override { co_return std::nullopt; }
  boost::asio::awaitable<bool> capture_png(std::string) override { co_return false; }

  struct Feed {
    std::string code;
    bool done = false;
    bool operator==(const Feed&) const = default;
  };
  bool is_available = true;
  bool begin_result = true;
  Lines sentences{"Here is the Save button."};
  std::vector<InkBegin> begins;
  std::vector<Feed> feeds;
  std::vector<runtime::Clock::duration> line_limits;
  int clears = 0;
};

// Streams the given pieces, then ends with `error` when one is set.
class PiecesModel : public DrawModel {
 public:
  std::string debug_name() const override { return "PiecesModel"; }
  std::string model_name() const override { return "pieces"; }
  boost::asio::awaitable<std::expected<void, std::string>> stream_program(std::string instruction, std::string,
                                                                          std::string image, ChunkCallback on_chunk) override {
    seen_instruction = !instruction.empty();
    seen_image = !image.empty();
    for (const std::string& piece : pieces) on_chunk(piece);
    if (error) co_return std::unexpected(*error);
    co_return std::expected<void, std::string>{};
  }
  Lines pieces;
  std::optional<std::string> error;
  bool seen_instruction = false;
  bool seen_image = false;
};

class LessonsTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    screen_port_->set_displays({{"screen", {0, 0, 1600, 900}, 1.0, 1}});
    context_.emplace(folder_, std::make_shared<ScreenService>(screen_port_, nullptr), ink_, model_, *runtime_);
  }

  nlohmann::json draw(std::string request, bool spoken = false) {
    auto reply = runtime::testing::run_bounded(*runtime_, run_draw_tool(*context_, std::move(request), std::nullopt, spoken));
    EXPECT_TRUE(reply) << reply.error();
    return reply ? *reply : nlohmann::json();
  }
  nlohmann::json replay(std::string name) {
    auto reply = runtime::testing::run_bounded(*runtime_, replay_lesson(*context_, std::move(name)));
    EXPECT_TRUE(reply) << reply.error();
    return reply ? *reply : nlohmann::json();
  }
  void save_lesson(const std::string& name, std::string record) {
    fs::create_directories(folder_ / name);
    std::ofstream(folder_ / name / "lesson.json") << record;
    std::ofstream(folder_ / name / "program.js") << "ring(1, 2, 3);\n";
  }
  static std::string record_text(std::string_view title, std::uint32_t width) {
    return R"({"id":"x","createdAt":"t","title":")" + std::string(title) + R"(","question":"q","canvasWidth":)" +
           std::to_string(width) + R"(,"canvasHeight":500,"lines":[],"model":"m"})";
  }

  util::testing::ScratchDir scratch_;
  fs::path folder_ = scratch_ / "lessons";
  std::shared_ptr<desktop::MemoryScreen> screen_port_ = std::make_shared<desktop::MemoryScreen>();
  std::shared_ptr<RecordingInk> ink_ = std::make_shared<RecordingInk>();
  std::shared_ptr<PiecesModel> model_ = std::make_shared<PiecesModel>();
  std::optional<LessonsContext> context_;
};

TEST_F(LessonsTest, AFencedReplyPlaysAndIsSavedUnderItsTitle) {
  model_->pieces = {"```js\nring(500, 500, 60);\n", "lessonTitle(\"Demo\");\n```"};
  auto reply = draw("where is save?");
  EXPECT_EQ(reply.dump(), R"({"lines":["Here is the Save button."],"note":"The drawing is on screen now.","ok":true})");

  ASSERT_EQ(ink_->begins.size(), 1u);
  const InkBegin& begun = ink_->begins.front();
  EXPECT_EQ(begun.w, 1000u);
  EXPECT_EQ(begun.h, 563u);
  EXPECT_EQ(begun.ink, "#38b6ff");
  EXPECT_FALSE(begun.spoken);
  ASSERT_TRUE(begun.brightness);
  EXPECT_EQ(begun.brightness->values.size(), 64u * 40u);
  EXPECT_TRUE(model_->seen_instruction && model_->seen_image);
  const std::string program = "ring(500, 500, 60);\nlessonTitle(\"Demo\");";
  EXPECT_EQ(ink_->feeds, (std::vector<RecordingInk::Feed>{{"ring(500, 500, 60);\n", false},
                                                          {"ring(500, 500, 60);\nlessonTitle(\"Demo\");\n", false},
                                                          {program, true}}));
  EXPECT_EQ(ink_->line_limits, std::vector<runtime::Clock::duration>{std::chrono::seconds(5)});

  auto lessons = list_lessons(folder_);
  ASSERT_EQ(lessons.size(), 1u);
  EXPECT_TRUE(lessons[0].filename().native().ends_with(" Demo")) << lessons[0];
  EXPECT_EQ(util::read_whole_file(lessons[0] / "program.js").value_or(""), program);
  EXPECT_TRUE(fs::is_regular_file(lessons[0] / "screen.jpg"));
  auto record = read_lesson_record(lessons[0]);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->question, "where is save?");
  EXPECT_EQ(record->lines, Lines{"Here is the Save button."});
  EXPECT_EQ(record->model, "pieces");
  EXPECT_EQ(record->canvas_height, 563u);
}

TEST_F(LessonsTest, HalfStatementsAreNotPreviewed) {
  model_->pieces = {"ring(1, 2, 3);", "\npoint(4,", " 5);"};
  (void)draw("q");
  ASSERT_GE(ink_->feeds.size(), 1u);
  EXPECT_EQ(ink_->feeds.front(), (RecordingInk::Feed{"ring(1, 2, 3);\n", false}));
  EXPECT_EQ(ink_->feeds.size(), 2u) << "one preview, then the whole program";
}

TEST_F(LessonsTest, FailedDrawsReplyWithTheirErrors) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string error;
    int clears;
  };
  const std::vector<Case> cases = {
      {"engine missing", [&] { ink_->is_available = false; }, "Drawing is off: Zanvel's drawing engine is not installed.", 0},
      {"begin refused", [&] { ink_->begin_result = false; }, "Drawing is off: Zanvel's drawing engine is not installed.", 0},
      {"no screen", [&] { screen_port_->set_displays({}); }, "I can't see the screen right now.", 0},
      {"model error", [&] { model_->pieces = {"ring(1, 2, 3);\n"}; model_->error = "quota exceeded"; }, "quota exceeded", 1},
      {"fence only", [&] { model_->pieces = {"```js"}; }, "No drawing came back.", 1},
  };
  for (const Case& c : cases) {
    *ink_ = RecordingInk{};
    *model_ = PiecesModel{};
    screen_port_->set_displays({{"screen", {0, 0, 1600, 900}, 1.0, 1}});
    c.arrange();
    EXPECT_EQ(draw("q"), (nlohmann::json{{"error", c.error}})) << c.name;
    EXPECT_EQ(ink_->clears, c.clears) << c.name;
  }
  EXPECT_TRUE(list_lessons(folder_).empty());
}

TEST_F(LessonsTest, ADrawingWithoutSentencesIsSavedAllTheSame) {
  ink_->sentences.clear();
  model_->pieces = {"ring(1, 2, 3);\n"};
  const std::string question = "Show me how the export: dialog/ works when nothing is selected at all";
  EXPECT_EQ(draw(question), (nlohmann::json{{"error", "The drawing had nothing to say."}}));
  auto lessons = list_lessons(folder_);
  ASSERT_EQ(lessons.size(), 1u);
  EXPECT_TRUE(lessons[0].filename().native().ends_with(" Show me how the export- dialog- works when nothi"));
  EXPECT_EQ(read_lesson_record(lessons[0])->lines, Lines{});
}

TEST_F(LessonsTest, SavesInOneSecondGetFoldersOfTheirOwn) {
  const Lines lines{"one"};
  const LessonDraft draft{"lessonTitle(\"Same\");", lines, "q", std::nullopt, 10, 20, "m"};
  auto first = write_lesson_files(folder_, draft);
  auto second = write_lesson_files(folder_, draft);
  ASSERT_TRUE(first && second);
  if (first->folder.filename().native().substr(0, 19) == second->folder.filename().native().substr(0, 19)) {
    EXPECT_EQ(second->folder.native(), first->folder.native() + "-2");
  }
  EXPECT_FALSE(fs::exists(second->folder / "screen.jpg"));
  const std::string text = util::read_whole_file(first->folder / "lesson.json").value_or("");
  EXPECT_EQ(text.find("{\n  \"id\": \""), 0u);
  EXPECT_NE(text.back(), '\n');
  EXPECT_LT(text.find("\"createdAt\""), text.find("\"title\""));
  EXPECT_LT(text.find("\"canvasHeight\""), text.find("\"model\""));
  EXPECT_EQ(first->record.id.size(), 36u);
  EXPECT_NE(first->record.id, second->record.id);
}

TEST_F(LessonsTest, FindTakesTheNewestMatchAndStopsAtAnUnreadableOne) {
  save_lesson("2026-03-14 09.05.31 Export button", record_text("Export button", 800));
  save_lesson("2026-03-15 10.00.00 export dialog", record_text("export dialog", 800));
  fs::create_directories(folder_ / "2026-03-16 not a lesson");
  EXPECT_EQ(find_lesson(folder_, "EXPORT")->record.title, "export dialog");
  EXPECT_EQ(find_lesson(folder_, "")->record.title, "export dialog");
  EXPECT_EQ(find_lesson(folder_, "button")->record.title, "Export button");
  EXPECT_FALSE(find_lesson(folder_, "missing"));

  std::string no_model = record_text("broken", 800);
  no_model.erase(no_model.find(",\"model\""), std::string(",\"model\":\"m\"").size());
  save_lesson("2026-03-17 10.00.00 export broken", no_model);
  EXPECT_FALSE(find_lesson(folder_, "export")) << "older matches are not tried";
}

TEST_F(LessonsTest, RecordsReadStrictly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {record_text("ok", 1), true},
      {R"(["x","t","ok","q",1,2,[],"m"])", true},
      {record_text("ok", 1) + " ", true},
      {record_text("ok", 1) + " x", false},
      {R"({"id":"x","id":"y","createdAt":"t","title":"a","question":"q","canvasWidth":1,"canvasHeight":2,"lines":[],"model":"m"})", false},
      {R"({"id":"x"})", false},
  };
  for (const auto& [text, reads] : cases) {
    save_lesson("lesson", text);
    EXPECT_EQ(read_lesson_record(folder_ / "lesson").has_value(), reads) << text;
  }
}

TEST_F(LessonsTest, ReplayCases) {
  EXPECT_EQ(replay(""), (nlohmann::json{{"error", "No lesson is saved yet."}}));
  EXPECT_EQ(replay("demo"), (nlohmann::json{{"error", "No saved lesson matches demo."}}));

  save_lesson("2026-03-14 09.05.31 Zero width", record_text("Zero width", 0));
  EXPECT_EQ(replay("zero").dump(), R"({"lesson":"Zero width","lines":["Here is the Save button."],"ok":true})");
  ASSERT_EQ(ink_->begins.size(), 1u);
  EXPECT_EQ(ink_->begins[0].w, 1u);
  EXPECT_EQ(ink_->begins[0].h, 500u);
  EXPECT_TRUE(ink_->begins[0].spoken);
  EXPECT_FALSE(ink_->begins[0].brightness) << "no screen.jpg, no grid";
  EXPECT_EQ(ink_->feeds, (std::vector<RecordingInk::Feed>{{"ring(1, 2, 3);\n", true}}));
  EXPECT_EQ(list_lessons(folder_).size(), 1u) << "a replay saves nothing";

  std::ofstream(folder_ / "2026-03-14 09.05.31 Zero width" / "animation.mov") << "old";
  EXPECT_EQ(replay("zero")["error"],
            "Zanvel no longer replays saved animation lessons. Open animation.mov from the saved lesson folder instead.");
  ink_->begin_result = false;
  save_lesson("2026-03-15 09.05.31 Refused", record_text("Refused", 10));
  EXPECT_EQ(replay("refused")["error"], "Drawing is off: Zanvel's drawing engine is not installed.");
  fs::remove(folder_ / "2026-03-15 09.05.31 Refused" / "program.js");
  EXPECT_EQ(replay("refused")["error"], "No saved lesson matches refused.");
}

TEST_F(LessonsTest, TheDesktopToolsDrawAndReplayThroughTheContext) {
  auto screen = std::make_shared<ScreenService>(screen_port_, nullptr);
  auto scripted = std::make_shared<ScriptedDrawModel>();
  auto context = std::make_shared<const LessonsContext>(folder_, screen, ink_, scripted, *runtime_);
  ScreenTools tools(*runtime_, screen, std::make_shared<desktop::MemoryDesktop>(), context);
  auto call = [&](std::string name, nlohmann::json args) {
    auto reply = runtime::testing::run_bounded(*runtime_, tools.call(std::move(name), std::move(args)));
    EXPECT_TRUE(reply) << reply.error();
    return reply ? *reply : nlohmann::json();
  };
  EXPECT_EQ(call("draw", {{"request", "Where is Save?"}})["ok"], true);
  EXPECT_EQ(ink_->feeds.back(), (RecordingInk::Feed{std::string(ScriptedDrawModel::kProgram).substr(0, 52), true}));
  auto lessons = list_lessons(folder_);
  ASSERT_EQ(lessons.size(), 1u);
  EXPECT_EQ(read_lesson_record(lessons[0])->model, "scripted-draw");
  EXPECT_EQ(call("replay_lesson", nlohmann::json::object())["lesson"], "Where is Save?");
}

TEST_F(LessonsTest, TheScripted3DModelHandsItsCubeLineByLineAndTheDrawToolSavesIt) {
  auto model = std::make_shared<Scripted3DModel>();
  Lines pieces;
  const std::string request = "ignored";
  auto streamed = runtime::testing::run_bounded(
      *runtime_, model->stream_program(request, request, request, [&](std::string_view p) { pieces.emplace_back(p); }));
  ASSERT_TRUE(streamed && *streamed);
  ASSERT_EQ(pieces.size(), 12u);
  std::string whole;
  for (const std::string& p : pieces) whole += p;
  EXPECT_EQ(whole.size(), 298u);
  EXPECT_EQ(pieces[1], "\n");
  EXPECT_TRUE(whole.ends_with("lessonTitle(\"3D Cube\");\n"));
  EXPECT_EQ(model->model_name(), "gemini-3.8-flash");

  context_.emplace(folder_, std::make_shared<ScreenService>(screen_port_, nullptr), ink_, model, *runtime_);
  EXPECT_EQ(draw("Make a 3D model of a cube standing on a flat base.")["ok"], true);
  auto lessons = list_lessons(folder_);
  ASSERT_EQ(lessons.size(), 1u);
  EXPECT_TRUE(lessons[0].filename().native().ends_with(" 3D Cube")) << lessons[0];
  EXPECT_EQ(util::read_whole_file(lessons[0] / "program.js").value_or(""), whole.substr(0, 297));
  EXPECT_EQ(read_lesson_record(lessons[0])->model, "gemini-3.8-flash");
}

TEST(LessonTimes, CreatedAtUsesTheShortestExactFraction) {
  using namespace std::chrono;
  const sys_seconds base = sys_days{year{2026} / 3 / 14} + hours{9} + minutes{5} + seconds{31};
  const std::vector<std::pair<system_clock::duration, std::string>> cases = {
      {nanoseconds{0}, "2026-03-14T09:05:31+00:00"},
      {milliseconds{120}, "2026-03-14T09:05:31.120+00:00"},
      {microseconds{123456}, "2026-03-14T09:05:31.123456+00:00"},
      {nanoseconds{5}, "2026-03-14T09:05:31.000000005+00:00"},
  };
  for (const auto& [fraction, text] : cases) EXPECT_EQ(rfc3339_utc(base + fraction), text);
}

}  // namespace
}  // namespace zanvel::screen::lessons
