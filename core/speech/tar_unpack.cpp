#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <memory>
#include <optional>

#include "core/speech/pack_steps.h"

namespace zanvel::speech::detail {
namespace {

constexpr std::size_t kReadBlock = 8192;

struct ReadDeleter {
  void operator()(archive* handle) const { archive_read_free(handle); }
};
struct WriteDeleter {
  void operator()(archive* handle) const { archive_write_free(handle); }
};
using Reader = std::unique_ptr<archive, ReadDeleter>;
using Writer = std::unique_ptr<archive, WriteDeleter>;

SpeechModelError archive_error(archive* handle, std::string_view step) {
  const char* text = archive_error_string(handle);
  return SpeechModelError::cache_io(fmt::format("{}: {}", step, text ? text : "archive error"));
}

// Relative and without ".." or empty-root components: the entry stays inside the folder.
bool stays_inside(const char* name) {
  if (!name || !*name) return false;
  const std::filesystem::path path(name);
  if (path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

// Why an entry of this kind may not be unpacked, or nothing for files and folders.
std::optional<std::string_view> refused_kind(archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr) return "a hard link";
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      return std::nullopt;
    case AE_IFLNK:
      return "a symbolic link";
    case AE_IFCHR:
    case AE_IFBLK:
      return "a device";
    default:
      return "a special file";
  }
}

std::expected<void, SpeechModelError> copy_data(archive* in, archive* out) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int read = archive_read_data_block(in, &block, &size, &offset);
    if (read == ARCHIVE_EOF) return {};
    if (read < ARCHIVE_WARN) return std::unexpected(archive_error(in, "read archive"));
    if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN) {
      return std::unexpected(archive_error(out, "write file"));
    }
  }
}

std::expected<void, SpeechModelError> unpack_entry(archive* in, archive* out, archive_entry* entry,
                                                   const std::filesystem::path& folder) {
  const char* name = archive_entry_pathname(entry);
  if (auto kind = refused_kind(entry)) {
    return std::unexpected(SpeechModelError::cache_io(fmt::format("archive entry \"{}\" is {}", name ? name : "", *kind)));
  }
  if (!stays_inside(name)) return {};  // not written; read_next skips its data
  const std::string target = (folder / name).string();
  archive_entry_set_pathname(entry, target.c_str());
  if (archive_write_header(out, entry) < ARCHIVE_WARN) return std::unexpected(archive_error(out, "write entry"));
  if (archive_entry_size(entry) > 0) {
    if (auto copied = copy_data(in, out); !copied) return copied;
  }
  if (archive_write_finish_entry(out) < ARCHIVE_WARN) return std::unexpected(archive_error(out, "finish entry"));
  return {};
}

}  // namespace

std::expected<void, SpeechModelError> unpack_tar_bz2(const std::filesystem::path& archive_file,
                                                     const std::filesystem::path& folder) {
  Reader in(archive_read_new());
  Writer out(archive_write_disk_new());
  if (!in || !out) return std::unexpected(SpeechModelError::cache_io("out of memory"));
  archive_read_support_filter_bzip2(in.get());
  archive_read_support_format_tar(in.get());
  // Entry names are made absolute under `folder` after the checks above, so only the two rules
  // that still apply to such names are left to the library.
  archive_write_disk_set_options(out.get(),
                                 ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  if (archive_read_open_filename(in.get(), archive_file.c_str(), kReadBlock) != ARCHIVE_OK) {
    return std::unexpected(archive_error(in.get(), "open archive"));
  }
  archive_entry* entry = nullptr;
  for (;;) {
    const int next = archive_read_next_header(in.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next < ARCHIVE_WARN) return std::unexpected(archive_error(in.get(), "read archive"));
    if (auto unpacked = unpack_entry(in.get(), out.get(), entry, folder); !unpacked) return unpacked;
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return std::unexpected(archive_error(out.get(), "close files"));
  return {};
}

}  // namespace zanvel::speech::detail
