// The saved lessons: one folder a lesson in the lessons folder, holding lesson.json (the
// `LessonRecord`), program.js and screen.jpg, found by folder name and listed oldest first.
// Plain file work on the calling thread; safe from any thread, each save in a folder of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/describe.h"
#include "core/screen/lessons/program_text.h"

namespace zanvel::screen::lessons {

struct LessonRecord {
  std::string id;
  std::string created_at;
  std::string title;
  std::string question;
  std::uint32_t canvas_width = 0;
  std::uint32_t canvas_height = 0;
  std::vector<std::string> lines;
  std::string model;
};

constexpr auto describe_json(json::Tag<LessonRecord>) {
  return json::record("LessonRecord", json::field("id", &LessonRecord::id),
                      json::field("createdAt", &LessonRecord::created_at), json::field("title", &LessonRecord::title),
                      json::field("question", &LessonRecord::question),
                      json::field("canvasWidth", &LessonRecord::canvas_width),
                      json::field("canvasHeight", &LessonRecord::canvas_height),
                      json::field("lines", &LessonRecord::lines), json::field("model", &LessonRecord::model));
}

struct LessonDraft {
  std::string_view program;
  const std::vector<std::string>& lines;
  std::string_view question;
  std::optional<std::span<const std::uint8_t>> screenshot;
  std::uint32_t canvas_width = 0;
  std::uint32_t canvas_height = 0;
  std::string_view model;
};

struct SavedLesson {
  std::filesystem::path folder;
  LessonRecord record;
};

// RFC 3339 in UTC with "+00:00" and the shortest exact fraction of 3, 6 or 9 digits (none at 0).
std::string rfc3339_utc(std::chrono::system_clock::time_point at);

// "<local %Y-%m-%d %H.%M.%S> <title>" with "/", ":" and "\" turned into "-".
std::string lesson_folder_name(std::chrono::system_clock::time_point at, std::string_view title);

// A new folder (a taken name gets "-2", "-3"...) with the record and the program, and the
// screenshot when given, each written atomically. Errors name the step that failed.
std::expected<SavedLesson, std::string> write_lesson_files(const std::filesystem::path& lessons_folder,
                                                           const LessonDraft& draft);

// The folders holding a lesson.json file, sorted by folder name; empty when unreadable.
std::vector<std::filesystem::path> list_lessons(const std::filesystem::path& lessons_folder);

// The newest folder whose name holds the query (ASCII case ignored; empty matches any) and its
// record; none when the newest match does not read.
std::optional<SavedLesson> find_lesson(const std::filesystem::path& lessons_folder, std::string_view query);

std::optional<LessonRecord> read_lesson_record(const std::filesystem::path& folder);

}  // namespace zanvel::screen::lessons
