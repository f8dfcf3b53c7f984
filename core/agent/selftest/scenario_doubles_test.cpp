#include "core/agent/selftest/scenario_doubles.h"

#include <gtest/gtest.h>

#include "core/runtime/testing.h"

namespace zanvel::agent::selftest {
namespace {

std::vector<std::string> heard_after(const std::string& program) {
  auto heard = std::make_shared<HeardLines>();
  RecordingInkSink sink(heard);
  sink.feed(program, true);
  return heard->lines;
}

TEST(RecordingInkSink, KeepsEachSaidSentenceOnce) {
  const std::string program =
      "circle(1, 2)\n  say( \"A circle.\" );\nsay('A circle.')\nsay(\"Two.\") extra\nsay(\"\")\nsay(\nsay('Three.')";
  EXPECT_EQ(heard_after(program), (std::vector<std::string>{"A circle.", "Three."}));
}

TEST(RecordingInkSink, CarriageReturnsChangeNothing) {
  const std::string unix_lines = "say(\"One.\");\nsay(\"Two.\")\n";
  const std::string dos_lines = "say(\"One.\");\r\nsay(\"Two.\")\r\n";
  EXPECT_EQ(heard_after(dos_lines), heard_after(unix_lines));
  EXPECT_EQ(heard_after(unix_lines).size(), 2u);
}

TEST(SaidText, LineRules) {
  const struct {
    std::string_view line;
    std::string said;
  } cases[] = {
      {"say(\"Hi.\");", "Hi."}, {"say('Hi.')", "Hi."},  {"   say(  \"Hi.\"  )  ", "Hi."}, {"say(\"Hi.\");;", ""},
      {"say(", ""},             {"say()", ""},          {"say(\"\")", ""},               {"draw(\"Hi.\")", ""},
      {"say(\"'Hi'\")", "Hi"},  {"say(Hi)", "Hi"},
  };
  for (const auto& c : cases) EXPECT_EQ(said_text(c.line), c.said) << c.line;
}

TEST(RecordingInkSink, QueriesAnswerAtOnce) {
  auto heard = std::make_shared<HeardLines>();
  auto sink = std::make_shared<RecordingInkSink>(heard);
  sink->feed("say(\"One.\")", false);
  EXPECT_EQ(sink->debug_name(), "RecordingInkSink { heard: {\"One.\"} }");
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  auto lines = runtime::testing::run_bounded(**runtime, sink->lines(std::chrono::seconds(0)));
  auto done = runtime::testing::run_bounded(**runtime, sink->done(std::chrono::seconds(0)));
  auto png = runtime::testing::run_bounded(**runtime, sink->capture_png("ignored.png"));
  ASSERT_TRUE(lines && done && png);
  EXPECT_EQ(*lines, std::vector<std::string>{"One."});
  EXPECT_EQ(*done, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
  EXPECT_TRUE(*png);
}

TEST(UnreadyMemoryModel, FailsEveryRequestAtOnce) {
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  UnreadyMemoryModel model;
  auto reply = runtime::testing::run_bounded(**runtime, model.generate("any-model", nlohmann::json::object()));
  ASSERT_TRUE(reply);
  ASSERT_FALSE(*reply);
  EXPECT_EQ(reply->error().message(), "model error: no memory model is ready");
}

TEST(PortDoubles, AnswerTheirFixedData) {
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  const Bytes jpeg{0xFF, 0xD8, 0x01};
  for (std::shared_ptr<ScreenCapture> screen :
       {std::shared_ptr<ScreenCapture>(std::make_shared<MarkedScreen>(jpeg)),
        std::shared_ptr<ScreenCapture>(std::make_shared<StaticScreen>(jpeg))}) {
    auto shot = runtime::testing::run_bounded(**runtime, screen->capture(10, 0.1f));
    ASSERT_TRUE(shot);
    EXPECT_EQ(*shot, std::optional<Bytes>(jpeg)) << screen->name();
    EXPECT_FALSE(screen->screen_context());
  }
  ScriptedTranscriber transcriber("Stop, what is two plus two?");
  auto heard = runtime::testing::run_bounded(**runtime, transcriber.transcribe(std::vector<float>(16, 0.5f)));
  ASSERT_TRUE(heard);
  ASSERT_TRUE(*heard);
  EXPECT_EQ(**heard, "Stop, what is two plus two?");
  EXPECT_EQ(transcriber.name(), "ScriptedTranscriber(\"Stop, what is two plus two?\")");
}

TEST(VisualTestScreen, OneVirtualDisplayAndAFlatPicture) {
  VisualTestScreen screen;
  auto displays = screen.list_displays();
  ASSERT_TRUE(displays);
  ASSERT_EQ(displays->size(), 1u);
  EXPECT_EQ(displays->front().name, "Virtual");
  EXPECT_EQ(displays->front().rect.width, 1920);
  EXPECT_EQ(displays->front().rect.height, 1080);
  for (const auto& frame : {screen.capture_with_own_windows({}), screen.capture_display({})}) {
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixels, desktop::PixelBytes(64, 0xF0));
    EXPECT_EQ(frame->pixel_width, 4u);
    EXPECT_EQ(frame->pixel_height, 4u);
    EXPECT_EQ(frame->rect.width, 1920);
  }
  EXPECT_EQ(screen.display_under_cursor().value(), std::nullopt);
  EXPECT_EQ(screen.cursor_position().value(), std::nullopt);
}

}  // namespace
}  // namespace zanvel::agent::selftest
