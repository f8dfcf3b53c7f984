#include "core/capture/settings.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/log/log.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

namespace zanvel::capture {

double wall_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const double seconds = std::chrono::duration<double>(since).count();
  return seconds > 0 ? seconds : 0.0;
}

bool is_paused(const CaptureSettings& settings, double now) {
  return settings.paused_until.has_value() && now < *settings.paused_until;
}

}  // namespace zanvel::capture

namespace zanvel::capture::settings {
namespace {

using Json = nlohmann::ordered_json;

std::mutex& writers_lock() {
  static std::mutex lock;
  return lock;
}

bool read_ignored(const Json& value, CaptureSettings& out) {
  if (!value.is_array()) return false;
  for (const Json& entry : value) {
    if (!entry.is_string()) return false;
    out.ignored.push_back(entry.get<std::string>());
  }
  return true;
}

bool read_paused_until(const Json& value, CaptureSettings& out) {
  if (value.is_null()) return true;
  if (!value.is_number()) return false;
  out.paused_until = value.get<double>();
  return true;
}

std::optional<CaptureSettings> from_object(const Json& object) {
  CaptureSettings out;
  if (const auto found = object.find("ignored"); found != object.end() && !read_ignored(*found, out)) {
    return std::nullopt;
  }
  if (const auto found = object.find("pausedUntil");
      found != object.end() && !read_paused_until(*found, out)) {
    return std::nullopt;
  }
  return out;
}

std::optional<CaptureSettings> from_array(const Json& array) {
  if (array.size() > 2) return std::nullopt;
  CaptureSettings out;
  // The array form also takes a lone string as a one-entry list.
  if (!array.empty() && array[0].is_string()) {
    out.ignored.push_back(array[0].get<std::string>());
  } else if (!array.empty() && !read_ignored(array[0], out)) {
    return std::nullopt;
  }
  if (array.size() == 2 && !read_paused_until(array[1], out)) return std::nullopt;
  return out;
}

// The settings a save may replace: those stored, the defaults when there is no file, or the
// defaults once a file that holds no capture settings is kept aside. None when the file could
// not be read or kept aside (logged); it must then stay as it is.
std::optional<CaptureSettings> replaceable(const std::filesystem::path& home) {
  auto loaded = load(home);
  if (loaded) return std::move(*loaded);
  if (loaded.error().kind == LoadError::Kind::Unreadable) {
    log::write_line("Could not persist capture settings: " + loaded.error().message);
    return std::nullopt;
  }
  if (!util::keep_bad_file("capture", file_of(home), "not capture settings")) return std::nullopt;
  return CaptureSettings{};
}

bool write_settings(const CaptureSettings& settings, const std::filesystem::path& home) {
  auto written = util::atomic_write::write_private_file(file_of(home), serialise(settings));
  if (written) return true;
  log::write_line("Could not persist capture settings: " + written.error().message);
  return false;
}

// "minutes" as whole minutes from 0; none for anything else, `kPausedForever` when omitted.
std::optional<double> pause_end(const nlohmann::json& args, double now) {
  if (!args.is_object()) return kPausedForever;
  const auto found = args.find("minutes");
  if (found == args.end() || found->is_null()) return kPausedForever;
  if (found->is_number_unsigned()) {
    const auto minutes = found->get<std::uint64_t>();
    if (minutes > std::uint64_t{std::numeric_limits<std::int64_t>::max()}) return std::nullopt;
    return now + static_cast<double>(minutes) * 60.0;
  }
  if (found->is_number_integer()) {
    const auto minutes = found->get<std::int64_t>();
    if (minutes < 0) return std::nullopt;
    return now + static_cast<double>(minutes) * 60.0;
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path file_of(const std::filesystem::path& home) { return home / "capture.json"; }

std::optional<CaptureSettings> parse(std::string_view text) {
  auto value = json::parse_ordered(text);
  if (!value) return std::nullopt;
  if (value->is_object()) return from_object(*value);
  if (value->is_array()) return from_array(*value);
  return std::nullopt;
}

std::string serialise(const CaptureSettings& settings) {
  Json out = Json::object();
  out["ignored"] = settings.ignored;
  out["pausedUntil"] = settings.paused_until ? Json(*settings.paused_until) : Json(nullptr);
  return json::write_compact(out);
}

std::expected<CaptureSettings, LoadError> load(const std::filesystem::path& home) {
  const auto file = file_of(home);
  auto text = util::read_file_if_present(file);
  if (!text) return std::unexpected(LoadError{LoadError::Kind::Unreadable, text.error().message});
  if (!*text) return CaptureSettings{};
  if (auto settings = parse(**text)) return std::move(*settings);
  return std::unexpected(
      LoadError{LoadError::Kind::NotSettings, "not capture settings at \"" + file.string() + "\""});
}

bool save(const CaptureSettings& settings, const std::filesystem::path& home) {
  std::lock_guard lock(writers_lock());
  return replaceable(home) && write_settings(settings, home);
}

bool update(const std::filesystem::path& home, const std::function<void(CaptureSettings&)>& change) {
  std::lock_guard lock(writers_lock());
  auto settings = replaceable(home);
  if (!settings) return false;
  change(*settings);
  return write_settings(*settings, home);
}

nlohmann::json pause_tool(const std::filesystem::path& home, const nlohmann::json& args) {
  const double now = wall_seconds();
  const auto until = pause_end(args, now);
  if (!until) return {{"error", "Use nonnegative whole minutes."}};
  const bool saved = update(home, [&](CaptureSettings& settings) { settings.paused_until = *until; });
  if (!saved) return {{"error", "Could not persist capture settings."}};
  return {{"paused", now < *until}};
}

}  // namespace zanvel::capture::settings
