// The cloud context's state files: cloud-sync.json (the sync bookkeeping), face-preferences.json
// (the face's preferences) and their readers and writers. Pure except where a function names a
// file; safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cloud_context/cloud_context_error.h"

namespace zanvel::cloud_context {

struct SyncState {
  std::string uid = {};
  std::optional<std::string> digest = {};
  std::optional<double> synced = {};
  std::map<std::string, std::string> hashes = {};  // record id to the fingerprint last uploaded
  std::vector<std::string> files = {};             // "file:" references the service holds

  friend bool operator==(const SyncState&, const SyncState&) = default;
};

struct FacePreferences {
  std::string avatar = "classic";
  std::string color = "mint";
  std::string mood = "happy";
  double updated = 0;

  friend bool operator==(const FacePreferences&, const FacePreferences&) = default;
};

// None unless `text` is one valid SyncState document with a string "uid".
std::optional<SyncState> parse_sync_state(std::string_view text);
// Pretty JSON, keys in file order, no final line end.
std::string write_sync_state(const SyncState& state);

// All four keys required; other keys ignored.
std::expected<FacePreferences, std::string> parse_face_preferences(std::string_view text);
// Compact JSON, keys "avatar", "color", "mood", "updated".
std::string write_face_preferences(const FacePreferences& preferences);
// The file's record, or the defaults when it is missing or does not read.
FacePreferences read_face_preferences(const std::filesystem::path& path);
// Creates or truncates the file and writes all of `bytes`; Io naming the path on failure.
std::expected<void, CloudContextError> write_in_place(const std::filesystem::path& path, std::string_view bytes);

// Replaces the file (temporary file and rename); an existing file that does not read is kept
// aside first.
std::expected<void, CloudContextError> save_face_preferences(const std::filesystem::path& path,
                                                             const FacePreferences& preferences);

}  // namespace zanvel::cloud_context
