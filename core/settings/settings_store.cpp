#include "core/settings/settings_store.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::settings {
namespace {

constexpr std::size_t kChangeSlots = 32;

std::expected<nlohmann::json, home::HomeError> load_values(const std::filesystem::path& path) {
  auto text = util::read_file_if_present(path);
  if (!text) return std::unexpected(home::HomeError::io(path, text.error().code.message()));
  if (!*text) return nlohmann::json::object();
  if (!util::is_valid_utf8(**text)) {
    return std::unexpected(home::HomeError::io(path, "stream did not contain valid UTF-8"));
  }
  auto parsed = json::parse_sorted(**text, json::ParseOptions{json::DuplicateKeys::KeepLast});
  if (!parsed) return std::unexpected(home::HomeError::json(path, parsed.error().to_string()));
  if (!parsed->is_object()) {
    // The store starts empty and its first write would replace the file: keep it first.
    (void)util::keep_bad_file("settings", path, "not a JSON object");
    return nlohmann::json::object();
  }
  return std::move(*parsed);
}

// A trimmed decimal number ("1.5", "-2", "3e4", "inf"); anything else gives none.
std::optional<double> parse_number_text(std::string_view text) {
  text = util::trim_whitespace(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<bool> flag_of_number(const nlohmann::json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
    return std::nullopt;
  }
  const auto number = value.get<std::int64_t>();
  if (number == 0) return false;
  if (number == 1) return true;
  return std::nullopt;
}

home::HomeError write_error(const util::IoError& error, const std::filesystem::path& file) {
  switch (error.step) {
    case util::FileStep::CreateFolder:
      return home::HomeError::io(util::atomic_write::folder_of(file), error.code.message());
    case util::FileStep::CreateTemp:
      return home::HomeError::io(util::atomic_write::folder_of(file), error.message);
    default:
      return home::HomeError::io(file, error.message);
  }
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path path, nlohmann::json values,
                             OverrideMap overrides)
    : path_(std::move(path)),
      overrides_(std::move(overrides)),
      values_(std::move(values)),
      changes_(kChangeSlots) {}

std::expected<std::shared_ptr<SettingsStore>, home::HomeError> SettingsStore::open(
    const std::filesystem::path& home, OverrideMap overrides) {
  auto path = home / "settings.json";
  auto values = load_values(path);
  if (!values) return std::unexpected(values.error());
  util::atomic_write::remove_stale_temps(home);
  return std::shared_ptr<SettingsStore>(
      new SettingsStore(std::move(path), std::move(*values), std::move(overrides)));
}

const std::string* SettingsStore::find_override(std::string_view key) const {
  auto found = overrides_.find(std::string(key));
  return found == overrides_.end() ? nullptr : &found->second;
}

std::optional<std::string> SettingsStore::get_string(std::string_view key) const {
  if (const auto* text = find_override(key)) return *text;
  std::shared_lock lock(values_mutex_);
  auto found = values_.find(std::string(key));
  if (found == values_.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<bool> SettingsStore::get_flag(std::string_view key) const {
  if (const auto* text = find_override(key)) return parse_bool_text(*text);
  std::shared_lock lock(values_mutex_);
  auto found = values_.find(std::string(key));
  if (found == values_.end()) return std::nullopt;
  if (found->is_boolean()) return found->get<bool>();
  if (found->is_number()) return flag_of_number(*found);
  if (found->is_string()) return parse_bool_text(found->get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> SettingsStore::get_number(std::string_view key) const {
  if (const auto* text = find_override(key)) return parse_number_text(*text);
  std::shared_lock lock(values_mutex_);
  auto found = values_.find(std::string(key));
  if (found == values_.end()) return std::nullopt;
  if (found->is_number()) return found->get<double>();
  if (found->is_string()) return parse_number_text(found->get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<nlohmann::json> SettingsStore::get_stored(std::string_view key) const {
  std::shared_lock lock(values_mutex_);
  auto found = values_.find(std::string(key));
  if (found == values_.end()) return std::nullopt;
  return *found;
}

std::expected<void, home::HomeError> SettingsStore::set(std::string_view key,
                                                        std::optional<nlohmann::json> value) {
  nlohmann::json snapshot;
  std::uint64_t generation = 0;
  {
    std::unique_lock lock(values_mutex_);
    if (value) {
      values_[std::string(key)] = std::move(*value);
    } else {
      values_.erase(std::string(key));
    }
    snapshot = values_;
    generation = ++taken_generation_;
  }
  return save(snapshot, generation);
}

std::expected<void, home::HomeError> SettingsStore::save(const nlohmann::json& snapshot,
                                                         std::uint64_t generation) {
  std::lock_guard lock(file_mutex_);
  // A later copy, which holds this change too, is on disk already.
  if (generation <= saved_generation_) return {};
  const std::string text = json::write_pretty(snapshot);
  auto written = util::atomic_write::write_file_atomic(path_, text);
  if (!written) return std::unexpected(write_error(written.error(), path_));
  saved_generation_ = generation;
  return {};
}

void SettingsStore::notify(SettingsChange change) { changes_.send(change); }

std::optional<bool> parse_bool_text(std::string_view text) {
  const std::string word = util::ascii_lower(util::trim_whitespace(text));
  if (word == "1" || word == "yes" || word == "true" || word == "<true/>") return true;
  if (word == "0" || word == "no" || word == "false" || word == "<false/>") return false;
  return std::nullopt;
}

}  // namespace zanvel::settings
