#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "core/log/log.h"
#include "core/speech/model_packs.h"
#include "core/speech/pack_steps.h"
#include "core/util/atomic_write.h"
#include "core/util/held_scratch_folder.h"
#include "core/util/keep_aside.h"

namespace zanvel::speech {
namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool is_regular(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool is_marked_folder(const fs::path& path) { return is_folder(path) && is_regular(path / kUnpackedMarker); }

bool exists_at_all(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// A folder pack's target that is there but carries no marker (an unpack that never finished, or
// a folder of someone else's): moved aside as "<name>.bad-<UTC time>", never written over.
std::expected<void, SpeechModelError> keep_unmarked_aside(const fs::path& target) {
  if (!exists_at_all(target) || is_marked_folder(target)) return {};
  fs::path aside = target;
  aside += util::bad_copy_suffix(std::chrono::system_clock::now());
  if (std::rename(target.c_str(), aside.c_str()) != 0 && exists_at_all(target) && !is_marked_folder(target)) {
    return std::unexpected(SpeechModelError::cache_io(detail::system_error_at(errno, target)));
  }
  log::write_line("speech: " + target.filename().string() + " was not a finished pack; kept as " +
                  aside.filename().string());
  return {};
}

// The unpacked folder of a folder pack, marked as verified, or the downloaded file itself.
std::expected<fs::path, SpeechModelError> prepare_source(const SpeechModelPack& pack, const fs::path& scratch,
                                                         const fs::path& download) {
  if (pack.folder.empty()) return download;
  if (auto unpacked = detail::unpack_tar_bz2(download, scratch); !unpacked) return std::unexpected(unpacked.error());
  const fs::path source = scratch / pack.folder;
  if (!is_folder(source)) {
    return std::unexpected(SpeechModelError::cache_io("the archive holds no folder \"" + pack.folder + "\""));
  }
  if (auto marked = util::atomic_write::write_file_atomic(source / kUnpackedMarker, pack.sha256 + "\n"); !marked) {
    return std::unexpected(SpeechModelError::cache_io(marked.error().message));
  }
  return source;
}

// Step 11: a move that lost to another load takes that load's result.
std::expected<fs::path, SpeechModelError> after_failed_move(const SpeechModelPack& pack, const fs::path& target,
                                                            int move_error) {
  if (!pack.folder.empty() && is_marked_folder(target)) return target;
  if (pack.folder.empty() && is_regular(target)) {
    if (auto checked = verify_file(pack, target); !checked) return std::unexpected(checked.error());
    return target;
  }
  return std::unexpected(SpeechModelError::cache_io(detail::system_error_at(move_error, target)));
}

std::expected<fs::path, SpeechModelError> download_into_place(const SpeechModelPack& pack, const fs::path& cache,
                                                              const fs::path& target, const PackSource& source) {
  auto scratch = util::HeldScratchFolder::create(cache, ".tmp");
  if (!scratch) return std::unexpected(SpeechModelError::cache_io(scratch.error().message));
  const fs::path download = *scratch / pack.file;
  if (auto fetched = detail::download_asset(pack, source, download); !fetched) return std::unexpected(fetched.error());
  if (auto checked = verify_file(pack, download); !checked) return std::unexpected(checked.error());
  auto from = prepare_source(pack, scratch->path(), download);
  if (!from) return std::unexpected(from.error());
  if (!pack.folder.empty()) {
    if (auto aside = keep_unmarked_aside(target); !aside) return std::unexpected(aside.error());
  }
  if (std::rename(from->c_str(), target.c_str()) != 0) return after_failed_move(pack, target, errno);
  return target;
}

}  // namespace

fs::path pack_target(const SpeechModelPack& pack, const fs::path& cache) {
  return cache / (pack.folder.empty() ? pack.file : pack.folder);
}

bool is_installed(const SpeechModelPack& pack, const fs::path& cache) {
  const fs::path target = pack_target(pack, cache);
  return pack.folder.empty() ? is_regular(target) : is_marked_folder(target);
}

std::optional<fs::path> models::missing_asr_model(const fs::path& folder) {
  for (const auto& pack : catalogue()) {
    if (!is_installed(pack, folder)) return pack_target(pack, folder);
  }
  return std::nullopt;
}

std::expected<fs::path, SpeechModelError> ensure_pack(const SpeechModelPack& pack, const fs::path& cache,
                                                      const PackSource& source) {
  // Scratch folders of loads that were killed hold up to a whole download each.
  util::remove_stale_scratch_folders(cache, ".tmp");
  const fs::path target = pack_target(pack, cache);
  if (is_installed(pack, cache)) {
    if (!pack.folder.empty()) return target;
    if (auto checked = verify_file(pack, target); !checked) return std::unexpected(checked.error());
    return target;
  }
  return download_into_place(pack, fs::absolute(cache), fs::absolute(target), source);
}

}  // namespace zanvel::speech
