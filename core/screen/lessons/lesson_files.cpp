#include "core/screen/lessons/lesson_files.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/json/record.h"
#include "core/util/atomic_write.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::screen::lessons {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Folder names tried after the plain one before the save gives up.
constexpr int kNameClashLimit = 100;

std::string fraction_digits(std::int64_t nanos) {
  if (nanos == 0) return {};
  if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
  if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
  return fmt::format(".{:09}", nanos);
}

std::expected<std::string, std::string> encode_record(const LessonRecord& record) {
  try {
    return json::to_json(record).dump(2);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("encode lesson.json failed: ") + e.what());
  }
}

// Creates exactly `path`; false with EEXIST when it is taken.
std::expected<void, std::error_code> make_folder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return {};
  return std::unexpected(std::error_code(errno, std::generic_category()));
}

std::expected<fs::path, std::string> create_lesson_folder(const fs::path& lessons_folder, const std::string& name) {
  std::error_code code;
  fs::create_directories(lessons_folder, code);
  if (code) return std::unexpected("create lesson folder failed: " + code.message());
  for (int n = 1; n <= kNameClashLimit; ++n) {
    const fs::path candidate = lessons_folder / (n == 1 ? name : fmt::format("{}-{}", name, n));
    auto made = make_folder(candidate);
    if (made) return candidate;
    if (made.error() != std::errc::file_exists) return std::unexpected("create lesson folder failed: " + made.error().message());
  }
  return std::unexpected("create lesson folder failed: " + std::make_error_code(std::errc::file_exists).message());
}

std::expected<void, std::string> write_one(const fs::path& path, std::string_view bytes, std::string_view file) {
  auto written = util::atomic_write::write_file_atomic(path, bytes);
  if (!written) return std::unexpected(fmt::format("write {} failed: {}", file, written.error().message));
  return {};
}

}  // namespace

std::string rfc3339_utc(Clock::time_point at) {
  const auto since = at.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count();
  const std::time_t whole = seconds.count();
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return std::string(text) + fraction_digits(nanos) + "+00:00";
}

std::string lesson_folder_name(Clock::time_point at, std::string_view title) {
  const std::time_t whole = Clock::to_time_t(at);
  std::tm local{};
  localtime_r(&whole, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
  std::string name = std::string(stamp) + " " + std::string(title);
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == ':' || c == '\\'; }, '-');
  return name;
}

std::expected<SavedLesson, std::string> write_lesson_files(const fs::path& lessons_folder, const LessonDraft& draft) {
  LessonRecord record;
  record.title = lesson_title(draft.program, draft.question);
  auto folder = create_lesson_folder(lessons_folder, lesson_folder_name(Clock::now(), record.title));
  if (!folder) return std::unexpected(folder.error());
  auto id = util::uuid_v4();
  if (!id) return std::unexpected(std::string("encode lesson.json failed: the random source failed"));
  record.id = std::move(*id);
  record.created_at = rfc3339_utc(Clock::now());
  record.question = std::string(draft.question);
  record.canvas_width = draft.canvas_width;
  record.canvas_height = draft.canvas_height;
  record.lines = draft.lines;
  record.model = std::string(draft.model);
  auto encoded = encode_record(record);
  if (!encoded) return std::unexpected(encoded.error());
  if (auto done = write_one(*folder / "lesson.json", *encoded, "lesson.json"); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = write_one(*folder / "program.js", draft.program, "program.js"); !done) {
    return std::unexpected(done.error());
  }
  if (draft.screenshot) {
    const std::string_view bytes(reinterpret_cast<const char*>(draft.screenshot->data()), draft.screenshot->size());
    if (auto done = write_one(*folder / "screen.jpg", bytes, "screen.jpg"); !done) return std::unexpected(done.error());
  }
  return SavedLesson{*folder, std::move(record)};
}

std::vector<fs::path> list_lessons(const fs::path& lessons_folder) {
  std::vector<fs::path> found;
  std::error_code code;
  fs::directory_iterator entries(lessons_folder, code);
  if (code) return found;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(code)) {
    if (code) break;
    std::error_code file_code;
    if (fs::is_regular_file(it->path() / "lesson.json", file_code)) found.push_back(it->path());
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  return found;
}

std::optional<SavedLesson> find_lesson(const fs::path& lessons_folder, std::string_view query) {
  const std::string wanted = util::ascii_lower(query);
  const auto lessons = list_lessons(lessons_folder);
  for (auto it = lessons.rbegin(); it != lessons.rend(); ++it) {
    const std::string name = it->filename().native();
    if (!wanted.empty() && (!util::is_valid_utf8(name) || util::ascii_lower(name).find(wanted) == std::string::npos)) {
      continue;
    }
    auto record = read_lesson_record(*it);
    if (!record) return std::nullopt;
    return SavedLesson{*it, std::move(*record)};
  }
  return std::nullopt;
}

std::optional<LessonRecord> read_lesson_record(const fs::path& folder) {
  auto text = util::read_whole_file(folder / "lesson.json");
  if (!text) return std::nullopt;
  auto record = json::read_record<LessonRecord>(*text);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace zanvel::screen::lessons
