#include "core/onboarding/progress.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/util/keep_aside.h"

namespace zanvel::onboarding {
namespace {

std::optional<std::string> read_whole(const std::filesystem::path& path, std::error_code& code) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    code = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    code = std::make_error_code(std::errc::io_error);
    return std::nullopt;
  }
  return text.str();
}

bool read_completed_at(const nlohmann::json& value, std::optional<std::uint64_t>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) return false;
  out = value.get<std::uint64_t>();
  return true;
}

}  // namespace

std::optional<OnboardingProgress> read_progress(std::string_view text) {
  auto parsed = json::parse_sorted(text);
  if (!parsed) return std::nullopt;
  OnboardingProgress progress;
  const nlohmann::json& value = *parsed;
  if (value.is_array()) {
    if (value.size() > 2) return std::nullopt;
    if (value.size() >= 1) {
      if (!value[0].is_boolean()) return std::nullopt;
      progress.memorySeeded = value[0].get<bool>();
    }
    if (value.size() == 2 && !read_completed_at(value[1], progress.completedAt)) return std::nullopt;
    return progress;
  }
  if (!value.is_object()) return std::nullopt;
  if (auto seeded = value.find("memorySeeded"); seeded != value.end()) {
    if (!seeded->is_boolean()) return std::nullopt;
    progress.memorySeeded = seeded->get<bool>();
  }
  if (auto completed = value.find("completedAt"); completed != value.end()) {
    if (!read_completed_at(*completed, progress.completedAt)) return std::nullopt;
  }
  return progress;
}

std::string write_progress(const OnboardingProgress& progress) {
  return fmt::format("{{\n  \"memorySeeded\": {},\n  \"completedAt\": {}\n}}", progress.memorySeeded ? "true" : "false",
                     progress.completedAt ? std::to_string(*progress.completedAt) : std::string("null"));
}

OnboardingProgress OnboardingProgress::load(std::filesystem::path path) {
  std::error_code code;
  auto text = read_whole(path, code);
  std::optional<OnboardingProgress> read;
  if (text) {
    read = read_progress(*text);
    if (!read) (void)util::keep_bad_file("onboarding", path, "not a progress record");
  } else if (code != std::errc::no_such_file_or_directory && std::filesystem::exists(path)) {
    (void)util::keep_bad_file("onboarding", path, code.message());
  }
  OnboardingProgress progress = read.value_or(OnboardingProgress{});
  progress.path = std::move(path);
  return progress;
}

std::expected<void, ProgressError> OnboardingProgress::save() const {
  std::error_code code;
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, code);
    if (code) return std::unexpected(ProgressError{folder, fmt::format("{}: {}", folder.string(), code.message())});
  }
  std::filesystem::path temp = path;
  temp.replace_extension("json.tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(ProgressError{temp, fmt::format("{}: could not create", temp.string())});
    out << write_progress(*this);
    out.flush();
    if (!out) return std::unexpected(ProgressError{temp, fmt::format("{}: could not write", temp.string())});
  }
  std::filesystem::rename(temp, path, code);
  if (code) return std::unexpected(ProgressError{path, fmt::format("{}: {}", path.string(), code.message())});
  return {};
}

std::uint64_t completion_time(std::chrono::system_clock::time_point now) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return seconds < 1 ? 1 : static_cast<std::uint64_t>(seconds);
}

void OnboardingProgress::mark_completed(std::chrono::system_clock::time_point now) {
  completedAt = completion_time(now);
}

}  // namespace zanvel::onboarding
