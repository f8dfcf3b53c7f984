// Downloading a chosen release file into a folder and proving it: the byte count, the SHA-256
// of the signed manifest and the Ed25519 signature at the file's own ".sig" URL, which is kept
// beside the file as "<file>.sig". Only a proven file ever sits under the release file name; a
// failure, or dropping the operation, deletes the part file, the file of that name and its
// signature. Runs on the runtime; its file calls block briefly.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>

#include <boost/asio/awaitable.hpp>

#include "core/updater/artifact.h"
#include "core/updater/release_http.h"

namespace zanvel::updater {

// Bytes so far and the file's size, after every chunk.
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t size)>;

struct DownloadedArtifact {
  ReleaseCandidate candidate;
  std::filesystem::path path;
};

boost::asio::awaitable<std::expected<DownloadedArtifact, UpdateError>> download_artifact(
    const UpdaterClient& client, ReleaseCandidate candidate, std::filesystem::path folder, DownloadProgress progress);

// "<file>.sig": where a downloaded release keeps its signature.
std::filesystem::path signature_path_of(const std::filesystem::path& file);

// An operating-system result as Io at `path`; success passes through.
std::expected<void, UpdateError> io_error_at(std::error_code error, const std::filesystem::path& path);

}  // namespace zanvel::updater
