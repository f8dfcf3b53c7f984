#include "core/screen/lessons/lessons.h"

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/screen/lessons/lesson_files.h"
#include "core/screen/lessons/program_text.h"
#include "core/tools/system_prompt.h"
#include "core/util/base64.h"
#include "core/util/read_file.h"

namespace zanvel::screen::lessons {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr std::uint32_t kShotWidth = 1280;
constexpr std::uint8_t kShotQuality = 70;
constexpr auto kLinesLimit = std::chrono::seconds(5);

constexpr std::string_view kDrawingOff = "Drawing is off: Zanvel's drawing engine is not installed.";
constexpr std::string_view kCannotSee = "I can't see the screen right now.";

Json error_reply(std::string_view text) { return Json{{"error", text}}; }

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

boost::asio::awaitable<std::optional<Bytes>> take_screenshot(const LessonsContext& context) {
  co_return co_await context.screen->capture(context.runtime, kShotWidth, kShotQuality);
}

std::optional<Bytes> read_screenshot(const fs::path& file) {
  auto bytes = util::read_whole_file(file);
  if (!bytes) return std::nullopt;
  return Bytes(bytes->begin(), bytes->end());
}

}  // namespace

void ProgramStream::on_program_chunk(std::string_view piece) {
  buffer.append(piece);
  std::string whole = complete_statements(buffer);
  if (whole.size() <= sent) return;
  sent = whole.size();
  engine.feed(whole, false);
}

std::optional<BrightnessGrid> brightness_of(std::span<const std::uint8_t> screenshot) {
  auto image = decode_image(screenshot);
  if (!image) return std::nullopt;
  return BrightnessGrid{kGridCols, kGridRows,
                        luma_grid(image->pixels, image->width, image->height, kGridCols, kGridRows, BlendAlpha::Off)};
}

boost::asio::awaitable<Json> run_draw_tool(const LessonsContext& context, std::string request,
                                           std::optional<Bytes> screenshot, bool spoken) {
  InkSink& engine = *context.engine;
  if (!engine.available()) co_return error_reply(kDrawingOff);
  const auto [width, height] = context.screen->scaled_height(kCanvasWidth);
  if (!screenshot) screenshot = co_await take_screenshot(context);
  if (!screenshot) co_return error_reply(kCannotSee);
  auto model_image = resize_for_model(*screenshot, width, height);
  if (!model_image) co_return error_reply(kCannotSee);
  if (!engine.begin({width, height, context.ink, spoken, brightness_of(*screenshot)})) {
    co_return error_reply(kDrawingOff);
  }
  const std::string instruction =
      tools::declarations::draw_program_prompt(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  const auto started = std::chrono::steady_clock::now();
  ProgramStream stream{engine, {}, 0};
  auto streamed = co_await context.model->stream_program(
      instruction, request, util::base64_encode(as_text(*model_image)),
      [&stream](std::string_view piece) { stream.on_program_chunk(piece); });
  if (!streamed) {
    engine.clear();
    co_return error_reply(streamed.error());
  }
  std::string program = strip_code_fence(stream.buffer);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  log::write_line(fmt::format("lessons: program of {} chars in {:.1f} s", program.size(), took.count()));
  if (program.empty()) {
    engine.clear();
    co_return error_reply("No drawing came back.");
  }
  auto lines = co_await play_program(context, std::move(program), std::move(request), std::move(screenshot), width,
                                     height, SaveLesson::Yes);
  if (lines.empty()) co_return error_reply("The drawing had nothing to say.");
  co_return Json{{"lines", lines}, {"note", "The drawing is on screen now."}, {"ok", true}};
}

boost::asio::awaitable<Json> replay_lesson(const LessonsContext& context, std::string name) {
  const std::string no_match = "No saved lesson matches " + name + ".";
  auto lesson = find_lesson(context.folder, name);
  if (!lesson) co_return error_reply(name.empty() ? "No lesson is saved yet." : no_match);
  std::error_code code;
  if (fs::symlink_status(lesson->folder / "animation.mov", code).type() != fs::file_type::not_found && !code) {
    co_return error_reply(
        "Zanvel no longer replays saved animation lessons. Open animation.mov from the saved lesson folder instead.");
  }
  auto program = util::read_whole_file(lesson->folder / "program.js");
  if (!program) co_return error_reply(no_match);
  std::optional<Bytes> screenshot = read_screenshot(lesson->folder / "screen.jpg");
  std::optional<BrightnessGrid> grid = screenshot ? brightness_of(*screenshot) : std::nullopt;
  const std::uint32_t width = std::max<std::uint32_t>(lesson->record.canvas_width, 1);
  const std::uint32_t height = std::max<std::uint32_t>(lesson->record.canvas_height, 1);
  if (!context.engine->begin({width, height, context.ink, true, std::move(grid)})) co_return error_reply(kDrawingOff);
  auto lines = co_await play_program(context, std::move(*program), lesson->record.question, std::move(screenshot),
                                     width, height, SaveLesson::No);
  co_return Json{{"lesson", lesson->record.title}, {"lines", lines}, {"ok", true}};
}

boost::asio::awaitable<std::vector<std::string>> play_program(const LessonsContext& context, std::string program,
                                                              std::string question, std::optional<Bytes> screenshot,
                                                              std::uint32_t width, std::uint32_t height,
                                                              SaveLesson save) {
  context.engine->feed(program, true);
  auto lines = co_await context.engine->lines(kLinesLimit);
  if (save == SaveLesson::Yes) {
    const std::string model = context.model->model_name();
    std::optional<std::span<const std::uint8_t>> shot;
    if (screenshot) shot = std::span<const std::uint8_t>(*screenshot);
    auto saved = write_lesson_files(context.folder, {program, lines, question, shot, width, height, model});
    if (!saved) log::write_line("lessons: not saved: " + saved.error());
  }
  co_return lines;
}

}  // namespace zanvel::screen::lessons
