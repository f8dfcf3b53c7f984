#include "core/release/tar_reader.h"
#include "core/speech/pack_steps.h"

namespace zanvel::speech::detail {

std::expected<void, SpeechModelError> unpack_tar_bz2(const std::filesystem::path& archive_file,
                                                     const std::filesystem::path& folder) {
  const release::EntryRule write_all = [](const release::TarEntry&) -> std::expected<release::EntryVerdict, release::TarError> {
    return release::EntryVerdict::Write;
  };
  auto unpacked = release::unpack_tar(archive_file, release::Compression::Bzip2, folder, write_all);
  if (!unpacked) return std::unexpected(SpeechModelError::cache_io(unpacked.error().message));
  return {};
}

}  // namespace zanvel::speech::detail
