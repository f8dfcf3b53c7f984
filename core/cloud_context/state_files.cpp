#include "core/cloud_context/state_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/json/append.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"
#include "core/util/unique_fd.h"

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
  auto parsed = json::parse_ordered(text);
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
  // Written straight from the fields: a tree of thousands of fingerprints would cost more than
  // the text itself.
  std::size_t estimate = 128 + state.uid.size();
  for (const auto& [id, fingerprint] : state.hashes) estimate += id.size() + fingerprint.size() + 12;
  for (const auto& file : state.files) estimate += file.size() + 8;
  std::string out;
  out.reserve(estimate);
  out += "{\n  \"uid\": ";
  json::append_string(out, state.uid);
  out += ",\n  \"digest\": ";
  if (state.digest) {
    json::append_string(out, *state.digest);
  } else {
    out += "null";
  }
  out += ",\n  \"synced\": ";
  if (state.synced) {
    json::append_double(out, *state.synced);
  } else {
    out += "null";
  }
  out += ",\n  \"hashes\": {";
  for (auto at = state.hashes.begin(); at != state.hashes.end(); ++at) {
    out += at == state.hashes.begin() ? "\n    " : ",\n    ";
    json::append_string(out, at->first);
    out += ": ";
    json::append_string(out, at->second);
  }
  out += state.hashes.empty() ? "}" : "\n  }";
  out += ",\n  \"files\": [";
  for (std::size_t at = 0; at < state.files.size(); ++at) {
    out += at == 0 ? "\n    " : ",\n    ";
    json::append_string(out, state.files[at]);
  }
  out += state.files.empty() ? "]" : "\n  ]";
  out += "\n}";
  return out;
}

std::expected<FacePreferences, std::string> parse_face_preferences(std::string_view text) {
  auto parsed = json::parse_ordered(text);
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

std::expected<void, CloudContextError> write_in_place(const std::filesystem::path& path, std::string_view bytes) {
  const auto failed = [&path] {
    return std::unexpected(CloudContextError::io(std::string(std::strerror(errno)) + " at path \"" + path.string() + "\""));
  };
  // Written over and then cut to length: truncating first would make the file system flush the
  // new bytes at close.
  util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return failed();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return failed();
    done += static_cast<std::size_t>(wrote);
  }
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) return failed();
  return {};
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
