// The model packs of on-device speech: the constant catalogue, the model cache folder, and the
// steps that make one pack present there (present check, verified download, unpack, move). A
// folder pack counts as present only when it carries the marker written after its verified
// unpack, so a half-finished folder is never taken for a pack. Blocking; run on a blocking worker.
// Loads of one cache may run at once, in one process or several.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/speech/speech_error.h"

namespace zanvel::speech {

struct SpeechModelPack {
  std::string folder;  // the pack's folder in the cache; empty for a single-file pack
  std::string tag;     // release tag of the asset
  std::string file;    // asset name: a .tar.bz2 for a folder pack, else the model file itself
  std::string sha256;  // of the asset, 64 lower-case hex digits
  std::uint64_t size = 0;
};

// Recogniser, synthesiser, voice activity detector: ensured in this order.
const std::array<SpeechModelPack, 3>& catalogue();
const SpeechModelPack& recognizer_pack();
const SpeechModelPack& synthesizer_pack();
const SpeechModelPack& detector_pack();

// The model cache below the user's cache folder, shared by everything that loads speech models.
inline constexpr std::string_view kModelCacheSubfolder = "zanvel/models";
// $XDG_CACHE_HOME when absolute, else $HOME/.cache, joined with kModelCacheSubfolder; none when
// neither is known.
std::optional<std::filesystem::path> default_model_cache();

// The file a verified unpack leaves in a folder pack.
inline constexpr std::string_view kUnpackedMarker = ".zanvel-unpacked";

// Where and how packs are fetched: the one client of a load.
struct PackSource {
  std::string base_url;  // ends with "/"; an asset is base_url + tag + "/" + file
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(15);
  std::chrono::milliseconds timeout = std::chrono::seconds(900);  // per request, body included
};

// The published releases (the build's ZANVEL_SPEECH_RELEASE_URL).
PackSource release_pack_source();

// Creates the cache folder and its missing parents owner-only, and narrows the cache folder
// itself to its owner.
std::expected<void, SpeechModelError> prepare_model_cache(const std::filesystem::path& cache);

// Where the pack lies in `cache`: its folder, or its single file.
std::filesystem::path pack_target(const SpeechModelPack& pack, const std::filesystem::path& cache);

// Whether the pack is there without a download: a folder with its unpack marker, or a regular file
// (whose content ensure_pack still checks). Links are followed.
bool is_installed(const SpeechModelPack& pack, const std::filesystem::path& cache);

namespace models {
// The path of the first pack of the catalogue that is not installed in `folder`; none when all are.
std::optional<std::filesystem::path> missing_asr_model(const std::filesystem::path& folder);
}  // namespace models

// The size and SHA-256 check of one asset file.
std::expected<void, SpeechModelError> verify_file(const SpeechModelPack& pack, const std::filesystem::path& file);

// Makes the pack present in `cache` and gives its path there (the folder, or the single file).
std::expected<std::filesystem::path, SpeechModelError> ensure_pack(const SpeechModelPack& pack,
                                                                 const std::filesystem::path& cache,
                                                                 const PackSource& source);

}  // namespace zanvel::speech
