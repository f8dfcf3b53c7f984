#include "app/updater/service_config.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/release/signature.h"
#include "core/util/text.h"
#include "zanvel/deployment.h"

namespace zanvel::updater_service {
namespace {

constexpr std::chrono::duration<double> kDefaultIdleThreshold{120.0};

// A signed decimal with an optional "+" or "-", trimmed; 0 for anything else.
std::int64_t whole_number_of_text(std::string_view text) {
  text = util::trim_whitespace(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return 0;
  std::string digits = negative ? "-" + std::string(text) : std::string(text);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return 0;
  return value;
}

std::int64_t whole_number_of(double value) {
  constexpr double limit = 9223372036854775808.0;  // 2^63
  if (!std::isfinite(value) || std::trunc(value) != value || value < -limit || value >= limit) return 0;
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::expected<std::string, updater::UpdateError> release_key_from_pem(std::string_view pem) {
  if (util::trim_whitespace(pem).empty()) return std::unexpected(updater::UpdateError::missing_release_key());
  auto key = release::ed25519_key_from_pem(pem);
  if (!key) return std::unexpected(updater::UpdateError::invalid_public_key(key.error()));
  return std::move(*key);
}

std::expected<std::string, updater::UpdateError> built_in_release_key() {
  return release_key_from_pem(deployment::kReleaseKeyPem);
}

std::expected<updater::UpdaterClient, updater::UpdateError> updater_config(const settings::SettingsStore& settings,
                                                                          const std::filesystem::path& home,
                                                                          boost::asio::any_io_executor executor,
                                                                          const std::string& release_key) {
  if (release_key.empty()) return std::unexpected(updater::UpdateError::missing_release_key());
  const std::optional<std::string> url = settings.get_string("updateURL");
  std::optional<std::string_view> base;
  if (url && !url->empty()) base = *url;
  auto config = updater::UpdaterConfig::make(base, updater::TargetOs::linux, updater::build_arch(), release_key);
  if (!config) return std::unexpected(config.error());
  config->state_folder = home;
  return updater::UpdaterClient::make(std::move(*config), std::move(executor));
}

bool auto_update_on(const settings::SettingsStore& settings) { return settings.get_flag("autoUpdate") != false; }

std::chrono::duration<double> idle_threshold(const settings::SettingsStore& settings) {
  const std::optional<double> seconds = settings.get_number("agentIdleThresholdSeconds");
  if (!seconds || !(*seconds > 0.0) || !std::isfinite(*seconds)) return kDefaultIdleThreshold;
  return std::chrono::duration<double>(*seconds);
}

std::optional<std::int64_t> skipped_update_build(const settings::SettingsStore& settings) {
  constexpr std::string_view kKey = "skippedUpdateBuild";
  if (auto text = settings.get_string(kKey)) return whole_number_of_text(*text);
  const std::optional<nlohmann::json> stored = settings.get_stored(kKey);
  if (!stored) return std::nullopt;
  if (stored->is_number_integer()) {
    if (stored->is_number_unsigned() &&
        stored->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return 0;
    }
    return stored->get<std::int64_t>();
  }
  if (stored->is_number_float()) return whole_number_of(stored->get<double>());
  return 0;
}

std::int64_t comparable_build(std::uint64_t build) {
  return build > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0
                                                                                       : static_cast<std::int64_t>(build);
}

bool is_skipped(const settings::SettingsStore& settings, const updater::ReleaseCandidate& candidate) {
  return skipped_update_build(settings) == comparable_build(candidate.build);
}

}  // namespace zanvel::updater_service
