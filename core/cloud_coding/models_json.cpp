#include "core/cloud_coding/models_json.h"

#include <sys/stat.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/util/atomic_write.h"
#include "core/util/read_file.h"

namespace zanvel::cloud_coding {
namespace {

struct ModelRow {
  const char* id;
  const char* name;
  double cost_input;
  double cost_output;
};

constexpr ModelRow kModels[] = {
    {"gemini-4-neon", "Gemini 4 Neon (Zanvel Cloud)", 3.0, 15.0},
    {"gemini-4-hydrogen", "Gemini 4 Hydrogen (Zanvel Cloud)", 1.5, 7.5},
};

Json model_object(const ModelRow& row) {
  Json cost = Json::object();
  cost["cacheRead"] = 0;
  cost["cacheWrite"] = 0;
  cost["input"] = row.cost_input;
  cost["output"] = row.cost_output;
  Json model = Json::object();
  model["contextWindow"] = 1048576;
  model["cost"] = std::move(cost);
  model["id"] = row.id;
  model["input"] = Json::array({"text", "image"});
  model["maxTokens"] = 65536;
  model["name"] = row.name;
  model["reasoning"] = true;
  return model;
}

}  // namespace

std::filesystem::path vek_models_path(const std::filesystem::path& base) {
  return base / ".vek" / "agent" / "models.json";
}

std::optional<std::filesystem::path> agent_config_exists(const std::filesystem::path& base, std::string_view file) {
  std::filesystem::path path = base / ".zanvel" / "agents" / "casual" / file;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return path;
}

}  // namespace zanvel::cloud_coding

namespace zanvel::cloud_coding::models_json {

Json provider_entry(std::uint16_t port) {
  Json models = Json::array();
  for (const ModelRow& row : kModels) models.push_back(model_object(row));
  Json entry = Json::object();
  entry["api"] = "google-generative-ai";
  entry["baseUrl"] = "http://127.0.0.1:" + std::to_string(port) + "/v1beta";
  entry["models"] = std::move(models);
  return entry;
}

std::expected<bool, CloudCodingError> merge(const std::filesystem::path& path, const std::optional<Json>& entry) {
  auto text = util::read_file_if_present(path);
  if (!text) return std::unexpected(CloudCodingError::access(path, text.error().code.message()));
  Json document = Json::object();
  if (*text) {
    auto parsed = json::parse_sorted(**text);
    if (!parsed) return std::unexpected(CloudCodingError::parse(path, parsed.error().to_string()));
    if (!parsed->is_object()) return std::unexpected(CloudCodingError::not_an_object(path));
    document = std::move(*parsed);
  }
  Json providers = Json::object();
  if (auto found = document.find("providers"); found != document.end()) {
    if (!found->is_object()) return std::unexpected(CloudCodingError::not_an_object(path));
    providers = std::move(*found);
  }
  const std::string id(kProviderId);
  const bool was_there = providers.contains(id);
  if (entry) {
    providers[id] = *entry;
  } else {
    providers.erase(id);
  }
  document["providers"] = std::move(providers);
  if (auto written = write_document(path, document); !written) return std::unexpected(written.error());
  return was_there;
}

std::expected<void, CloudCodingError> write_document(const std::filesystem::path& path, const Json& document) {
  const std::filesystem::path folder = util::atomic_write::folder_of(path);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(CloudCodingError::access(folder, error.message()));
  auto temp = util::atomic_write::create_temp(folder, ".tmp", "");
  if (!temp) return std::unexpected(CloudCodingError::access(path, temp.error().code.message()));
  const std::string text = json::write_pretty(document) + "\n";
  if (auto written = util::atomic_write::write_temp(*temp, text); !written) {
    return std::unexpected(CloudCodingError::access(path, written.error().code.message()));
  }
  if (auto moved = util::atomic_write::persist(std::move(*temp), path); !moved) {
    return std::unexpected(CloudCodingError::access(path, moved.error().error.code.message()));
  }
  return {};
}

}  // namespace zanvel::cloud_coding::models_json
