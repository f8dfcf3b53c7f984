// The phases of the lessons self-test on a drawing engine: a first lesson drawn and saved, its
// replay compared with it, and a scripted model's 3D cube drawn through the draw tool. Each phase
// prints one summary line on standard error, then applies its pass rule. Runs inside one task on
// the test's runtime.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/screen/image.h"
#include "core/screen/lessons/ink_sink.h"
#include "core/screen/lessons/lessons.h"

namespace zanvel::selftest::lessons_verify {

inline constexpr std::string_view kLessonProgram =
    "step(1); say(\"First I circle the button and name it.\");\n"
    "ring(240, 160, 150, 60, \"Save\");\n"
    "underline(520, 300, 180);\n"
    "step(2); say(\"Then I leave a note beside it.\");\n"
    "num(820, 180, 1);\n"
    "write(900, 420, \"Saved lessons replay\");\n"
    "lessonTitle(\"Selftest lesson\");";
inline constexpr std::string_view kLessonQuestion = "selftest";
inline constexpr std::string_view kLessonTitle = "Selftest lesson";
inline constexpr std::string_view kCubeRequest = "Make a 3D model of a cube standing on a flat base.";

using Lines = std::vector<std::string>;
using Errors = std::optional<Lines>;

// None, or Some(["a", "b"]).
std::string errors_text(const Errors& errors);
// None, or Some(Bool(true)), Some(String("x")), ...
std::string value_text(const nlohmann::json* value);

struct FirstPhase {
  Lines lines;
  Errors errors;
  bool saved = false;
  std::size_t baseline_count = 0;
  std::size_t count_after = 0;
  bool record_ok = false;
  double inked = 0;
};
std::string summary(const FirstPhase& phase);
bool passes(const FirstPhase& phase);

struct ReplayPhase {
  Lines lines;
  Errors errors;
  bool saved = false;
  // The share of the cells the first drawing changed that the replay's shot shows otherwise.
  double diff = 1;
};
std::string summary(const ReplayPhase& phase);
bool passes(const ReplayPhase& phase, const Lines& first_lines);

struct CubePhase {
  nlohmann::json reply;
  Errors errors;
  bool saved = false;
  double inked = 0;
  std::size_t baseline_count = 0;
  std::size_t total = 0;
};
std::string summary(const CubePhase& phase);
bool passes(const CubePhase& phase);

// Whether the newest saved lesson is the first lesson with these lines.
bool newest_is_first_lesson(const std::filesystem::path& lessons_folder, const Lines& lines);

// The first lesson and its replay; the first lesson's lines when both passed.
boost::asio::awaitable<std::optional<Lines>> verify(const screen::lessons::LessonsContext& context,
                                                    screen::lessons::InkSink& sink, screen::Bytes baseline,
                                                    std::filesystem::path first_shot,
                                                    std::filesystem::path replay_shot, std::size_t baseline_count);

// The scripted model's cube through the draw tool.
boost::asio::awaitable<bool> check_3d(const screen::lessons::LessonsContext& context, screen::lessons::InkSink& sink,
                                      screen::Bytes baseline, std::filesystem::path shot,
                                      std::size_t baseline_count);

}  // namespace zanvel::selftest::lessons_verify
