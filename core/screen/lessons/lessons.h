// Lessons: the draw tool has a draw model write a short drawing program for a request and a
// screenshot, previews it on the drawing engine while it streams in, plays it and saves it as a
// lesson folder; replay plays a saved one again. The context is built once and shared
// read-only; the operations run inside the caller's task on the runtime.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime/runtime.h"
#include "core/screen/image.h"
#include "core/screen/lessons/draw_model.h"
#include "core/screen/lessons/ink_sink.h"
#include "core/screen/screen_service.h"

namespace zanvel::screen::lessons {

inline constexpr std::string_view kInkColour = "#38b6ff";
inline constexpr std::uint32_t kCanvasWidth = 1000;
inline constexpr std::uint32_t kGridCols = 64;
inline constexpr std::uint32_t kGridRows = 40;

struct LessonsContext {
  LessonsContext(std::filesystem::path folder, std::shared_ptr<ScreenService> screen, std::shared_ptr<InkSink> engine,
                 std::shared_ptr<DrawModel> model, runtime::Runtime& runtime)
      : folder(std::move(folder)), screen(std::move(screen)), engine(std::move(engine)), model(std::move(model)),
        runtime(runtime) {}

  std::filesystem::path folder;
  std::string ink{kInkColour};
  std::shared_ptr<ScreenService> screen;
  std::shared_ptr<InkSink> engine;
  std::shared_ptr<DrawModel> model;
  runtime::Runtime& runtime;  // its blocking pool takes the screenshot
};

// The streamed program of one draw: feeds the engine each time the whole statements grow.
struct ProgramStream {
  InkSink& engine;
  std::string buffer;
  std::size_t sent = 0;

  void on_program_chunk(std::string_view piece);
};

// The brightness grid of an encoded screenshot; none when it does not decode.
std::optional<BrightnessGrid> brightness_of(std::span<const std::uint8_t> screenshot);

// The draw tool's reply; never fails. Without a screenshot the target display is captured.
boost::asio::awaitable<nlohmann::json> run_draw_tool(const LessonsContext& context, std::string request,
                                                     std::optional<Bytes> screenshot, bool spoken);

// The replay_lesson tool's reply for the newest lesson whose name holds `name`; never fails.
boost::asio::awaitable<nlohmann::json> replay_lesson(const LessonsContext& context, std::string name);

enum class SaveLesson { No, Yes };

// Feeds the whole program, waits up to 5 s for its sentences and, with SaveLesson::Yes, saves
// the lesson (a failure is logged only). Gives the sentences.
boost::asio::awaitable<std::vector<std::string>> play_program(const LessonsContext& context, std::string program,
                                                              std::string question, std::optional<Bytes> screenshot,
                                                              std::uint32_t width, std::uint32_t height,
                                                              SaveLesson save);

}  // namespace zanvel::screen::lessons
