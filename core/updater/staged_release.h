// The staged release: a proven release file in <home>/pending/zanvel beside pending.json, which
// describes it. Reading a stage checks it again (newer than the running build, size and digest)
// and deletes a stale or damaged stage. Blocking file calls; callers decide when each runs.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "core/updater/artifact.h"
#include "core/updater/update_error.h"

namespace zanvel::updater {

struct StagedRelease {
  ReleaseCandidate candidate;
  std::filesystem::path path;
};

// <home>/pending/zanvel.
std::filesystem::path staging_folder(const std::filesystem::path& home);

// Writes pending.json (through pending.json.tmp) for `candidate`.
std::expected<void, UpdateError> write_staged_metadata(const std::filesystem::path& folder,
                                                       const ReleaseCandidate& candidate);

// pending.json's text for `candidate`.
std::string staged_metadata_text(const ReleaseCandidate& candidate);

std::optional<StagedRelease> load_staged_release(const std::filesystem::path& folder, const RunningBuild& running);

// The file's SHA-256 in lower-case hexadecimal, read in blocks of 16 KiB.
std::expected<std::string, std::error_code> file_sha256(const std::filesystem::path& file);

}  // namespace zanvel::updater
