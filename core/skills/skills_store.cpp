#include "core/skills/skills_store.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/skills/catalogue.h"
#include "core/util/atomic_write.h"

namespace zanvel::skills {
namespace {

constexpr const char* kFileName = "skills.json";

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace

std::expected<std::vector<std::string>, SkillsError> parse_id_list(std::string_view text) {
  auto value = json::parse(text);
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
  const auto text = read_text(path);
  if (!text) return {};
  auto ids = parse_id_list(*text);
  if (!ids) return {};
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
