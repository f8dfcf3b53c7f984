// The steps of ensuring one model pack, apart so that each can be read (and tested) alone.
// Blocking; safe to call from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "core/speech/model_packs.h"
#include "core/speech/speech_error.h"

namespace zanvel::speech::detail {

// The system's text for `error_number`, then " at " and the path in double quotes.
std::string system_error_at(int error_number, const std::filesystem::path& path);

// GETs the pack's asset from `source` into `file` (created or truncated, owner-only), keeping at
// most size + 1 bytes so that a longer body fails the size check. Failures before any body byte:
// Download; afterwards, and while writing: CacheIo.
std::expected<void, SpeechModelError> download_asset(const SpeechModelPack& pack, const PackSource& source,
                                                     const std::filesystem::path& file);

// Unpacks a bzip2-compressed tar archive into `folder`, keeping modification times. Entries whose
// path is absolute or climbs out with ".." are not written; link, device and other special
// entries fail the unpack. Any failure: CacheIo.
std::expected<void, SpeechModelError> unpack_tar_bz2(const std::filesystem::path& archive,
                                                     const std::filesystem::path& folder);

}  // namespace zanvel::speech::detail
