#include "core/release/highest_seen.h"

#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

namespace zanvel::release {
namespace {

std::optional<std::uint64_t> whole_number(const nlohmann::ordered_json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

std::expected<std::uint64_t, util::IoError> read_highest_seen(std::string_view module, const std::filesystem::path& file,
                                                              std::string_view key) {
  auto text = util::read_file_if_present(file);
  if (!text) return std::unexpected(text.error());
  if (!*text) return 0;
  auto state = json::parse_ordered(**text);
  std::string reason;
  if (!state) {
    reason = state.error().to_string();
  } else if (auto number = whole_number(*state, key)) {
    return *number;
  } else {
    reason = fmt::format("no whole {} in it", key);
  }
  util::keep_bad_file(module, file, reason);
  return 0;
}

std::expected<void, util::IoError> record_highest_seen(const std::filesystem::path& file, std::string_view key,
                                                       std::uint64_t value) {
  nlohmann::ordered_json state = nlohmann::ordered_json::object();
  state[std::string(key)] = value;
  return util::atomic_write::write_private_file(file, json::write_pretty(state));
}

}  // namespace zanvel::release
