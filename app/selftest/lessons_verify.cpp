#include "app/selftest/lessons_verify.h"

#include <chrono>
#include <functional>
#include <iostream>

#include <fmt/format.h>

#include "core/runtime/timer.h"
#include "core/screen/image_difference.h"
#include "core/screen/lessons/lesson_files.h"
#include "core/util/read_file.h"

namespace zanvel::selftest::lessons_verify {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::uint32_t kFirstWidth = 1280;
constexpr double kInkedAbove = 0.004;
// The share of the first drawing's cells a replay may show otherwise.
constexpr double kReplayBelow = 0.1;
constexpr auto kFirstDoneWait = 45s;
constexpr auto kDoneWait = 30s;
constexpr auto kShotSettle = 300ms;
constexpr auto kClearSettle = 250ms;
constexpr auto kLineSpoken = 120ms;
constexpr auto kCubeSettle = 450ms;
// A loaded machine may paint the drawing's last frames late: the shot is taken again until it
// shows the drawing, for at most this long.
constexpr auto kInkedWait = 6s;
constexpr auto kShotAgain = 250ms;

void say(const std::string& line) { std::cerr << line << "\n" << std::flush; }

screen::Bytes read_bytes(const fs::path& path) {
  auto text = util::read_whole_file(path);
  if (!text) return {};
  return screen::Bytes(text->begin(), text->end());
}

std::string quoted(const std::string& text) { return Json(text).dump(); }

Lines text_items(const Json& reply, std::string_view key) {
  Lines out;
  if (!reply.is_object()) return out;
  auto found = reply.find(key);
  if (found == reply.end() || !found->is_array()) return out;
  for (const Json& item : *found) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

std::string errors_text(const Errors& errors) {
  if (!errors) return "None";
  std::string out = "Some([";
  for (std::size_t i = 0; i < errors->size(); ++i) out += (i ? ", " : "") + quoted((*errors)[i]);
  return out + "])";
}

std::string value_text(const Json* value) {
  if (value == nullptr) return "None";
  std::string inner;
  if (value->is_null()) inner = "Null";
  else if (value->is_boolean()) inner = fmt::format("Bool({})", value->get<bool>());
  else if (value->is_number()) inner = "Number(" + value->dump() + ")";
  else if (value->is_string()) inner = "String(" + value->dump() + ")";
  else if (value->is_array()) inner = "Array(" + value->dump() + ")";
  else inner = "Object(" + value->dump() + ")";
  return "Some(" + inner + ")";
}

std::string summary(const FirstPhase& p) {
  const std::size_t delta = p.count_after > p.baseline_count ? p.count_after - p.baseline_count : 0;
  return fmt::format("lessons: first lines={} errors={} saved_a={} count_delta={} inked={:.4f}", p.lines.size(),
                     errors_text(p.errors), p.saved, delta, p.inked);
}

bool passes(const FirstPhase& p) {
  return p.lines.size() == 2 && p.errors && p.errors->empty() && p.saved && p.count_after == p.baseline_count + 1 &&
         p.record_ok && p.inked > kInkedAbove;
}

std::string summary(const ReplayPhase& p) {
  return fmt::format("lessons: replay lines={} errors={} saved_b={} diff={:.4f}", p.lines.size(),
                     errors_text(p.errors), p.saved, p.diff);
}

bool passes(const ReplayPhase& p, const Lines& first_lines) {
  return p.lines == first_lines && p.errors && p.errors->empty() && p.diff < kReplayBelow && p.saved;
}

std::string summary(const CubePhase& p) {
  const Json* ok = nullptr;
  if (p.reply.is_object()) {
    auto found = p.reply.find("ok");
    if (found != p.reply.end()) ok = &*found;
  }
  return fmt::format("lessons: 3d ok={} errors={} saved_3d={} inked_3d={:.4f} saved_total={}", value_text(ok),
                     errors_text(p.errors), p.saved, p.inked, p.total);
}

bool passes(const CubePhase& p) {
  return p.reply.is_object() && p.reply.contains("ok") && p.reply["ok"] == Json(true) && p.errors &&
         p.errors->empty() && p.inked > kInkedAbove && p.saved && p.total == p.baseline_count + 2;
}

// Takes the shot again until `shows` holds of it, for at most kInkedWait; whether the last one was saved.
boost::asio::awaitable<bool> shot_until(screen::lessons::InkSink& sink, const fs::path& shot,
                                        const std::function<bool(const screen::Bytes&)>& shows) {
  const auto until = runtime::Clock::now() + kInkedWait;
  for (;;) {
    const bool saved = co_await sink.capture_png(shot.string());
    if (!saved || shows(read_bytes(shot)) || runtime::Clock::now() >= until) co_return saved;
    co_await runtime::sleep_for(kShotAgain);
  }
}

struct InkedShot {
  bool saved = false;
  double inked = 0;
};

boost::asio::awaitable<InkedShot> shot_with_ink(screen::lessons::InkSink& sink, const fs::path& shot,
                                                const screen::Bytes& baseline) {
  const auto inked = [&baseline](const screen::Bytes& taken) {
    return screen::image_similarity(taken, baseline) > kInkedAbove;
  };
  InkedShot taken;
  taken.saved = co_await shot_until(sink, shot, inked);
  taken.inked = screen::image_similarity(read_bytes(shot), baseline);
  co_return taken;
}

bool newest_is_first_lesson(const fs::path& lessons_folder, const Lines& lines) {
  const auto listed = screen::lessons::list_lessons(lessons_folder);
  if (listed.empty()) return false;
  auto record = screen::lessons::read_lesson_record(listed.back());
  auto program = util::read_whole_file(listed.back() / "program.js");
  return record && program && record->title == kLessonTitle && record->lines == lines && *program == kLessonProgram;
}

boost::asio::awaitable<std::optional<Lines>> verify(const screen::lessons::LessonsContext& context,
                                                    screen::lessons::InkSink& sink, screen::Bytes baseline,
                                                    fs::path first_shot, fs::path replay_shot,
                                                    std::size_t baseline_count) {
  FirstPhase first;
  first.baseline_count = baseline_count;
  const auto [width, height] = context.screen->scaled_height(kFirstWidth);
  if (sink.begin({width, height, context.ink, false, std::nullopt})) {
    first.lines = co_await screen::lessons::play_program(context, std::string(kLessonProgram),
                                                         std::string(kLessonQuestion), std::nullopt, width, height,
                                                         screen::lessons::SaveLesson::Yes);
  }
  first.errors = co_await sink.done(kFirstDoneWait);
  co_await runtime::sleep_for(kShotSettle);
  const InkedShot first_taken = co_await shot_with_ink(sink, first_shot, baseline);
  first.saved = first_taken.saved;
  first.inked = first_taken.inked;
  first.count_after = screen::lessons::list_lessons(context.folder).size();
  first.record_ok = newest_is_first_lesson(context.folder, first.lines);
  const screen::Bytes first_bytes = read_bytes(first_shot);
  say(summary(first));
  if (!passes(first)) co_return std::nullopt;

  ReplayPhase replay;
  sink.clear();
  co_await runtime::sleep_for(kClearSettle);
  const Json answer = co_await screen::lessons::replay_lesson(context, std::string(kLessonQuestion));
  replay.lines = text_items(answer, "lines");
  for (std::uint64_t i = 0; i < replay.lines.size(); ++i) {
    sink.line_start(i);
    co_await runtime::sleep_for(kLineSpoken);
    sink.line_end(i);
  }
  sink.finish();
  replay.errors = co_await sink.done(kDoneWait);
  co_await runtime::sleep_for(kShotSettle);
  const auto replay_diff = [&baseline, &first_bytes](const screen::Bytes& taken) {
    return 1.0 - screen::drawing_kept(baseline, first_bytes, taken);
  };
  const auto like_first = [&replay_diff](const screen::Bytes& taken) { return replay_diff(taken) < kReplayBelow; };
  replay.saved = co_await shot_until(sink, replay_shot, like_first);
  replay.diff = replay_diff(read_bytes(replay_shot));
  say(summary(replay));
  if (!passes(replay, first.lines)) co_return std::nullopt;
  co_return first.lines;
}

boost::asio::awaitable<bool> check_3d(const screen::lessons::LessonsContext& context, screen::lessons::InkSink& sink,
                                      screen::Bytes baseline, fs::path shot, std::size_t baseline_count) {
  CubePhase cube;
  cube.baseline_count = baseline_count;
  sink.clear();
  co_await runtime::sleep_for(kClearSettle);
  cube.reply = co_await screen::lessons::run_draw_tool(context, std::string(kCubeRequest), baseline, false);
  cube.errors = co_await sink.done(kDoneWait);
  co_await runtime::sleep_for(kCubeSettle);
  const InkedShot cube_taken = co_await shot_with_ink(sink, shot, baseline);
  cube.saved = cube_taken.saved;
  cube.inked = cube_taken.inked;
  cube.total = screen::lessons::list_lessons(context.folder).size();
  say(summary(cube));
  const std::size_t listed_again = screen::lessons::list_lessons(context.folder).size();
  cube.total = listed_again;
  co_return passes(cube);
}

}  // namespace zanvel::selftest::lessons_verify
