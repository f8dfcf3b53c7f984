// Scripted doubles of the agent's ports for the voice agent scenarios: screens that answer one
// fixed JPEG or one flat picture, a transcriber that hears one fixed text and an ink sink that
// records the sentences a drawing program says; and the draw tool's context over them. Safe
// from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/agent/agent_ports.h"
#include "core/desktop/ports.h"
#include "core/memory/model.h"
#include "core/screen/lessons/ink_sink.h"
#include "core/screen/lessons/lessons.h"

namespace zanvel::agent::selftest {

// A capture port that answers a copy of one stored JPEG; `kind` is its printed name.
class FixedJpegScreen : public ScreenCapture {
 public:
  FixedJpegScreen(std::string kind, Bytes jpeg) : kind_(std::move(kind)), jpeg_(std::move(jpeg)) {}
  std::string name() const override;
  boost::asio::awaitable<std::optional<Bytes>> capture(std::uint32_t limit, float quality) override;

 private:
  std::string kind_;
  Bytes jpeg_;
};

// The screen with the user's lasso mark on it.
class MarkedScreen final : public FixedJpegScreen {
 public:
  explicit MarkedScreen(Bytes jpeg) : FixedJpegScreen("MarkedScreen", std::move(jpeg)) {}
};

// The screen of a long conversation.
class StaticScreen final : public FixedJpegScreen {
 public:
  explicit StaticScreen(Bytes jpeg) : FixedJpegScreen("StaticScreen", std::move(jpeg)) {}
};

// One display "Virtual" of 1920 x 1080 at (0, 0), scale 1; every capture a 4 x 4 picture of
// bytes 0xF0; no display under the cursor and no cursor.
class VisualTestScreen final : public desktop::ScreenPort {
 public:
  desktop::PortResult<std::vector<desktop::PlatformDisplay>> list_displays() override;
  desktop::PortResult<desktop::CapturedFrame> capture_with_own_windows(const desktop::CaptureRequest& request) override;
  desktop::PortResult<desktop::CapturedFrame> capture_display(const desktop::CaptureRequest& request) override;
  desktop::PortResult<std::optional<std::uint32_t>> display_under_cursor() override;
  desktop::PortResult<std::optional<desktop::CursorPoint>> cursor_position() override;
};

class ScriptedTranscriber final : public Transcriber {
 public:
  explicit ScriptedTranscriber(std::string text) : text_(std::move(text)) {}
  std::string name() const override;
  boost::asio::awaitable<std::expected<std::string, std::string>> transcribe(std::vector<float> samples) override;

 private:
  std::string text_;
};

// The memory passes' model in a scenario: every request fails at once with "model error: no
// memory model is ready", so a pass never waits on a request to the mock listener.
class UnreadyMemoryModel final : public memory::MemoryModel {
 public:
  boost::asio::awaitable<std::expected<nlohmann::json, memory::MemoryError>> generate(std::string model,
                                                                                     nlohmann::json request) override;
};

// The sentences of say(...) lines, each once, in the order first fed.
struct HeardLines {
  std::mutex mutex;
  std::vector<std::string> lines;
};

class RecordingInkSink final : public screen::lessons::InkSink {
 public:
  // `heard` is the test's second handle on what the sink records.
  explicit RecordingInkSink(std::shared_ptr<HeardLines> heard) : heard_(std::move(heard)) {}

  std::string debug_name() const override;
  bool available() override { return true; }
  bool begin(const screen::lessons::InkBegin&) override { return true; }
  void feed(const std::string& code, bool done) override;
  void line_start(std::uint64_t) override {}
  void line_end(std::uint64_t) override {}
  void finish() override {}
  void clear() override {}
  boost::asio::awaitable<std::vector<std::string>> lines(runtime::Clock::duration limit) override;
  boost::asio::awaitable<std::optional<std::vector<std::string>>> done(runtime::Clock::duration limit) override;
  boost::asio::awaitable<bool> capture_png(std::string path) override;

 private:
  std::shared_ptr<HeardLines> heard_;
};

// The text inside one "say(...)" or "say(...);" line, trimmed and stripped of its quotes; empty
// when the line is not a say call.
std::string said_text(std::string_view line);

// The draw tool's context: lessons under `home`, the ink colour "#38b6ff", the given ports.
screen::lessons::LessonsContext make_tool_ctx(const std::filesystem::path& home,
                                              std::shared_ptr<screen::ScreenService> screen,
                                              std::shared_ptr<screen::lessons::InkSink> ink,
                                              std::shared_ptr<screen::lessons::DrawModel> model,
                                              runtime::Runtime& runtime);

}  // namespace zanvel::agent::selftest
