#include "core/cloud_context/state_files.h"

#include <cmath>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

namespace zanvel::cloud_context {

namespace {

using Json = nlohmann::ordered_json;

Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

bool read_hashes(const Json& value, std::map<std::string, std::string>& out) {
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  for (const auto& [id, fingerprint] : value.items()) {
    if (!fingerprint.is_string()) return false;
    out[id] = fingerprint.get<std::string>();
  }
  return true;
}

bool read_files(const Json& value, std::vector<std::string>& out) {
  if (value.is_null()) return true;
  if (!value.is_array()) return false;
  for (const auto& entry : value) {
    if (!entry.is_string()) return false;
    out.push_back(entry.get<std::string>());
  }
  return true;
}

std::optional<std::string> string_member(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::optional<SyncState> parse_sync_state(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& object = *parsed;
  SyncState state;
  auto uid = string_member(object, "uid");
  if (!uid) return std::nullopt;
  state.uid = std::move(*uid);
  if (auto digest = object.find("digest"); digest != object.end() && !digest->is_null()) {
    if (!digest->is_string()) return std::nullopt;
    state.digest = digest->get<std::string>();
  }
  if (auto synced = object.find("synced"); synced != object.end() && !synced->is_null()) {
    if (!synced->is_number()) return std::nullopt;
    state.synced = synced->get<double>();
  }
  if (auto hashes = object.find("hashes"); hashes != object.end() && !read_hashes(*hashes, state.hashes)) return std::nullopt;
  if (auto files = object.find("files"); files != object.end() && !read_files(*files, state.files)) return std::nullopt;
  return state;
}

std::string write_sync_state(const SyncState& state) {
  // Built from the sorted map in one go: inserting key by key would search the object each time.
  Json hashes(Json::object_t(state.hashes.begin(), state.hashes.end()));
  Json document = Json::object();
  document["uid"] = state.uid;
  document["digest"] = state.digest ? Json(*state.digest) : Json(nullptr);
  document["synced"] = state.synced ? finite_or_null(*state.synced) : Json(nullptr);
  document["hashes"] = std::move(hashes);
  document["files"] = state.files;
  return json::write_pretty(document);
}

std::expected<FacePreferences, std::string> parse_face_preferences(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_object()) return std::unexpected("face preferences are not a JSON object");
  FacePreferences preferences;
  auto avatar = string_member(*parsed, "avatar");
  auto color = string_member(*parsed, "color");
  auto mood = string_member(*parsed, "mood");
  auto updated = parsed->find("updated");
  if (!avatar || !color || !mood || updated == parsed->end() || !updated->is_number()) {
    return std::unexpected("face preferences need \"avatar\", \"color\", \"mood\" and \"updated\"");
  }
  return FacePreferences{std::move(*avatar), std::move(*color), std::move(*mood), updated->get<double>()};
}

std::string write_face_preferences(const FacePreferences& preferences) {
  Json document = Json::object();
  document["avatar"] = preferences.avatar;
  document["color"] = preferences.color;
  document["mood"] = preferences.mood;
  document["updated"] = finite_or_null(preferences.updated);
  return json::write_compact(document);
}

FacePreferences read_face_preferences(const std::filesystem::path& path) {
  auto bytes = util::read_whole_file(path);
  if (!bytes) return {};
  auto parsed = parse_face_preferences(*bytes);
  return parsed ? *parsed : FacePreferences{};
}

std::expected<void, CloudContextError> save_face_preferences(const std::filesystem::path& path,
                                                             const FacePreferences& preferences) {
  auto existing = util::read_file_if_present(path);
  if (!existing || (*existing && !parse_face_preferences(**existing))) {
    const std::string reason = existing ? "not a face preferences document" : existing.error().to_string();
    if (auto kept = util::keep_bad_file("cloud context", path, reason); !kept) {
      return std::unexpected(CloudContextError::io(kept.error().to_string()));
    }
  }
  if (auto written = util::atomic_write::write_file_atomic(path, write_face_preferences(preferences)); !written) {
    return std::unexpected(CloudContextError::io(written.error().to_string()));
  }
  return {};
}

}  // namespace zanvel::cloud_context
