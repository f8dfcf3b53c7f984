#include "core/skills/skills_store.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/skills/catalogue.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

namespace zanvel::skills {
namespace {

constexpr const char* kFileName = "skills.json";

// What reads as no skills must not be lost to the next save: it is kept aside first.
std::vector<std::string> empty_keeping_aside(const std::filesystem::path& path, std::string_view reason) {
  (void)util::keep_bad_file("skills", path, reason);
  return {};
}

}  // namespace

std::expected<std::vector<std::string>, SkillsError> parse_id_list(std::string_view text) {
  auto value = json::parse_ordered(text);
  if (!value) return std::unexpected(SkillsError{value.error().to_string()});
  if (!value->is_array()) return std::unexpected(SkillsError{"expected a JSON array of strings"});
  std::vector<std::string> ids;
  for (auto& element : *value) {
    if (!element.is_string()) {
      return std::unexpected(SkillsError{"expected a JSON array of strings"});
    }
    ids.push_back(std::move(element.get_ref<std::string&>()));
  }
  return ids;
}

std::vector<std::string> read_id_list(const std::filesystem::path& path) {
  const auto text = util::read_file_if_present(path);
  if (!text) return empty_keeping_aside(path, text.error().code.message());
  if (!*text) return {};
  auto ids = parse_id_list(**text);
  if (!ids) return empty_keeping_aside(path, ids.error().message);
  return clean_ids(*ids);
}

std::vector<std::string> clean_ids(std::span<const std::string> ids) {
  std::vector<std::string> kept;
  for (const auto& id : ids) {
    if (!is_skill_id(id) || std::ranges::find(kept, id) != kept.end()) continue;
    kept.push_back(id);
  }
  return kept;
}

SkillsStore SkillsStore::open(const std::filesystem::path& home) {
  util::atomic_write::remove_stale_temps(home);
  std::filesystem::path path = home / kFileName;
  std::vector<std::string> ids = read_id_list(path);
  return SkillsStore(std::move(path), std::move(ids));
}

void SkillsStore::reload() { ids_ = read_id_list(path_); }

std::expected<void, SkillsError> SkillsStore::save(std::span<const std::string> ids) {
  ids_ = clean_ids(ids);
  const std::string text = json::write_pretty(nlohmann::json(ids_));
  auto written = util::atomic_write::write_file_atomic(path_, text);
  if (!written) return std::unexpected(SkillsError{written.error().to_string()});
  return {};
}

}  // namespace zanvel::skills
