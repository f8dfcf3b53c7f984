#include "app/onboarding_shots/shot_plan.h"

#include <algorithm>
#include <fmt/format.h>

namespace zanvel::selftest::onboarding_shots {
namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

constexpr double kPreSignInWidth = 496;

struct PreSignInHeight {
  std::string_view step;
  double height;
};

constexpr std::array<PreSignInHeight, 11> kPreSignInHeights = {{
    {"whatIsZanvel", 476},
    {"whereZanvelLives", 496},
    {"zanvelGetsLost", 496},
    {"whereHeardAbout", 556},
    {"pickLanguage", 616},
    {"pickVoiceLanguage", 616},
    {"openZanvel", 556},
    {"hatched", 556},
    {"skillSelection", 616},
    {"subagents", 556},
    {"readyToStart", 556},
}};

std::uint64_t fnv_step(std::uint64_t hash, std::uint8_t byte) {
  return (hash ^ byte) * kFnvPrime;
}

std::uint64_t fnv_u32(std::uint64_t hash, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) hash = fnv_step(hash, static_cast<std::uint8_t>(value >> shift));
  return hash;
}

// Where a "-key value" pair starts, as the setting overrides read them.
bool starts_pair(const std::vector<std::string>& args, std::size_t i) {
  const std::string& arg = args[i];
  return arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && i + 1 < args.size();
}

std::uint32_t offset_in(std::int32_t inner, std::int32_t origin) {
  const std::int64_t offset = static_cast<std::int64_t>(inner) - origin;
  return offset < 0 ? 0 : static_cast<std::uint32_t>(offset);
}

}  // namespace

const std::array<PlannedStep, kStepCount>& planned_steps() {
  static const std::array<PlannedStep, kStepCount> steps = {{
      {"whatIsZanvel"},      {"whereZanvelLives"},   {"zanvelGetsLost"},     {"whereHeardAbout"},
      {"pickLanguage"},      {"pickVoiceLanguage"},  {"openZanvel"},         {"hatched"},
      {"skillSelection"},    {"subagents"},          {"readyToStart"},       {"notchPermissions"},
      {"tourInvite"},        {"micCheck", true},     {"speakerCheck", true}, {"voiceHello", true},
      {"zanvelInterview", true}, {"drawDemo", true}, {"drawHologram", true}, {"drawToAsk", true},
      {"zanvelDrive", true}, {"textMode", true},     {"emailDraft", true},   {"dictation", true},
      {"editText", true},    {"finale", true},       {"skipWinBack"},        {"completed"},
  }};
  return steps;
}

std::optional<LogicalSize> window_size(std::string_view stage_kind, std::string_view step) {
  if (stage_kind == "notchPermissions") return LogicalSize{536, 586};
  if (stage_kind == "tourInvite") return LogicalSize{476, 366};
  if (stage_kind == "tutorial") return LogicalSize{556, 566};
  if (stage_kind == "completed") return LogicalSize{516, 476};
  if (stage_kind != "preSignIn") return std::nullopt;
  for (const auto& entry : kPreSignInHeights) {
    if (entry.step == step) return LogicalSize{kPreSignInWidth, entry.height};
  }
  return std::nullopt;
}

std::filesystem::path shots_folder(const std::vector<std::string>& args, const std::filesystem::path& home) {
  std::size_t i = 0;
  while (i < args.size()) {
    if (starts_pair(args, i)) {
      i += 2;
      continue;
    }
    if (!args[i].starts_with("-")) return args[i];
    ++i;
  }
  return home / "onboarding-shots";
}

std::uint64_t frame_hash(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  std::uint64_t hash = fnv_u32(fnv_u32(kFnvOffset, width), height);
  for (std::uint8_t byte : rgba) hash = fnv_step(hash, byte);
  return hash;
}

std::string hash_hex(std::uint64_t hash) {
  return fmt::format("{:016x}", hash);
}

CropRect window_crop(const WindowPlace& place, std::uint32_t capture_width, std::uint32_t capture_height) {
  return CropRect{offset_in(place.inner_x, place.display_x), offset_in(place.inner_y, place.display_y),
                  std::min(place.inner_width, capture_width), std::min(place.inner_height, capture_height)};
}

void ReadyChannel::send(ReadyReport report) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    reports_.push_back(std::move(report));
  }
  arrived_.notify_one();
}

void ReadyChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  arrived_.notify_all();
}

std::optional<ReadyReport> ReadyChannel::receive_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  arrived_.wait_until(lock, deadline, [this] { return !reports_.empty() || closed_; });
  if (reports_.empty()) return std::nullopt;
  ReadyReport report = std::move(reports_.front());
  reports_.pop_front();
  return report;
}

std::expected<ReadyReport, std::string> wait_ready(ReadyChannel& channel, std::string_view step, bool completed,
                                            std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto report = channel.receive_until(deadline);
    if (!report) break;
    if (report->step == step && report->completed == completed) return std::move(*report);
  }
  return std::unexpected(fmt::format("timed out waiting for onboarding-ready step={} completed={}", step, completed));
}

}  // namespace zanvel::selftest::onboarding_shots
