#include "core/cloud_coding/registration.h"

#include "core/json/reader.h"
#include "core/util/read_file.h"
#include "core/util/utf8.h"

namespace zanvel::cloud_coding::registration {

std::filesystem::path record_path(const std::filesystem::path& home) { return home / "cloud-coding-registration.json"; }

std::string member_name(const std::filesystem::path& profile) { return util::utf8_lossy(profile.native()); }

std::expected<Json, CloudCodingError> read(const std::filesystem::path& home) {
  const std::filesystem::path path = record_path(home);
  auto text = util::read_file_if_present(path);
  if (!text) return std::unexpected(CloudCodingError::access(path, text.error().code.message()));
  if (!*text) return Json::object();
  auto parsed = json::parse_sorted(**text);
  if (!parsed) return std::unexpected(CloudCodingError::parse(path, parsed.error().to_string()));
  if (!parsed->is_object()) return std::unexpected(CloudCodingError::parse(path, "the record is not a JSON object"));
  return std::move(*parsed);
}

std::expected<void, CloudCodingError> write(const std::filesystem::path& home, const Json& record) {
  const std::filesystem::path path = record_path(home);
  if (!record.empty()) return models_json::write_document(path, record);
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) return std::unexpected(CloudCodingError::access(path, error.message()));
  return {};
}

}  // namespace zanvel::cloud_coding::registration
