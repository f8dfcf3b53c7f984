#include "core/release/tar_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

namespace zanvel::release {
namespace {

constexpr std::size_t kCopyBlock = 16 * 1024;

TarError archive_error(archive* handle, std::string_view step) {
  const char* text = archive_error_string(handle);
  return TarError{fmt::format("{}: {}", step, text ? text : "archive error")};
}

EntryType entry_type(archive_entry* entry, unsigned& other) {
  if (archive_entry_hardlink(entry) != nullptr) return EntryType::Link;
  const auto type = archive_entry_filetype(entry);
  switch (type) {
    case AE_IFREG:
      return archive_entry_sparse_count(entry) > 0 ? EntryType::GNUSparse : EntryType::File;
    case AE_IFDIR:
      return EntryType::Directory;
    case AE_IFLNK:
      return EntryType::Symlink;
    case AE_IFCHR:
      return EntryType::Char;
    case AE_IFBLK:
      return EntryType::Block;
    case AE_IFIFO:
      return EntryType::Fifo;
    default:
      other = static_cast<unsigned>(type);
      return EntryType::Other;
  }
}

std::optional<std::string_view> refused_kind(EntryType type) {
  switch (type) {
    case EntryType::File:
    case EntryType::Directory:
      return std::nullopt;
    case EntryType::Link:
      return "a hard link";
    case EntryType::Symlink:
      return "a symbolic link";
    case EntryType::Char:
    case EntryType::Block:
      return "a device";
    default:
      return "a special file";
  }
}

struct WriteFree {
  void operator()(archive* handle) const { archive_write_free(handle); }
};
using Writer = std::unique_ptr<archive, WriteFree>;

std::expected<void, TarError> copy_data(TarReader& in, archive* out) {
  char block[kCopyBlock];
  for (;;) {
    auto read = in.read_data(block);
    if (!read) return std::unexpected(read.error());
    if (*read == 0) return {};
    if (archive_write_data(out, block, *read) < 0) return std::unexpected(archive_error(out, "write file"));
  }
}

std::expected<void, TarError> write_entry(TarReader& in, archive* out, const TarEntry& entry,
                                          const std::filesystem::path& folder) {
  const std::string target = (folder / entry.path).string();
  archive_entry_set_pathname(in.current(), target.c_str());
  if (archive_write_header(out, in.current()) < ARCHIVE_WARN) return std::unexpected(archive_error(out, "write entry"));
  if (entry.type == EntryType::File && entry.size > 0) {
    if (auto copied = copy_data(in, out); !copied) return copied;
  }
  if (archive_write_finish_entry(out) < ARCHIVE_WARN) return std::unexpected(archive_error(out, "finish entry"));
  return {};
}

}  // namespace

void TarReader::Free::operator()(archive* handle) const { archive_read_free(handle); }

std::string entry_type_name(const TarEntry& entry) {
  switch (entry.type) {
    case EntryType::File: return "File";
    case EntryType::Directory: return "Directory";
    case EntryType::Link: return "Link";
    case EntryType::Symlink: return "Symlink";
    case EntryType::Char: return "Char";
    case EntryType::Block: return "Block";
    case EntryType::Fifo: return "Fifo";
    case EntryType::GNUSparse: return "GNUSparse";
    case EntryType::Other: break;
  }
  return fmt::format("{}", entry.other_type);
}

namespace {

// A reader for the one compression and tar, not yet opened.
std::expected<std::unique_ptr<archive, TarReader::Free>, TarError> new_reader(Compression compression) {
  std::unique_ptr<archive, TarReader::Free> handle(archive_read_new());
  if (!handle) return std::unexpected(TarError{"out of memory"});
  if (compression == Compression::Gzip) {
    archive_read_support_filter_gzip(handle.get());
  } else {
    archive_read_support_filter_bzip2(handle.get());
  }
  archive_read_support_format_tar(handle.get());
  return handle;
}

}  // namespace

std::expected<TarReader, TarError> TarReader::open(const std::filesystem::path& file, Compression compression,
                                                   std::size_t buffer_bytes) {
  auto handle = new_reader(compression);
  if (!handle) return std::unexpected(handle.error());
  if (archive_read_open_filename(handle->get(), file.c_str(), buffer_bytes) != ARCHIVE_OK) {
    return std::unexpected(archive_error(handle->get(), "open archive"));
  }
  return TarReader(std::move(*handle));
}

std::expected<TarReader, TarError> TarReader::open_memory(std::string_view bytes, Compression compression) {
  auto handle = new_reader(compression);
  if (!handle) return std::unexpected(handle.error());
  if (archive_read_open_memory(handle->get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return std::unexpected(archive_error(handle->get(), "open archive"));
  }
  return TarReader(std::move(*handle));
}

std::expected<std::optional<TarEntry>, TarError> TarReader::next() {
  const int status = archive_read_next_header(handle_.get(), &current_);
  if (status == ARCHIVE_EOF) {
    current_ = nullptr;
    return std::nullopt;
  }
  if (status < ARCHIVE_WARN) return std::unexpected(archive_error(handle_.get(), "read archive"));
  TarEntry entry;
  entry.type = entry_type(current_, entry.other_type);
  const char* name = archive_entry_pathname(current_);
  entry.path = name ? name : "";
  entry.size = archive_entry_size_is_set(current_) ? static_cast<std::uint64_t>(archive_entry_size(current_)) : 0;
  return entry;
}

std::expected<std::size_t, TarError> TarReader::read_data(std::span<char> chunk) {
  const la_ssize_t read = archive_read_data(handle_.get(), chunk.data(), chunk.size());
  if (read < 0) return std::unexpected(archive_error(handle_.get(), "read archive"));
  return static_cast<std::size_t>(read);
}

bool stays_inside(std::string_view name) {
  if (name.empty()) return false;
  const std::filesystem::path path(name);
  if (path.has_root_path()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

std::expected<void, TarError> unpack_tar(const std::filesystem::path& file, Compression compression,
                                         const std::filesystem::path& folder, const EntryRule& rule) {
  auto in = TarReader::open(file, compression);
  if (!in) return std::unexpected(in.error());
  Writer out(archive_write_disk_new());
  if (!out) return std::unexpected(TarError{"out of memory"});
  // Entry names are made absolute under `folder` after the checks, so only the two rules that
  // still apply to such names are left to the library.
  archive_write_disk_set_options(out.get(),
                                 ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  for (;;) {
    auto entry = in->next();
    if (!entry) return std::unexpected(entry.error());
    if (!*entry) break;
    auto verdict = rule(**entry);
    if (!verdict) return std::unexpected(verdict.error());
    if (*verdict == EntryVerdict::Skip) continue;
    if (auto kind = refused_kind((*entry)->type)) {
      return std::unexpected(TarError{fmt::format("archive entry \"{}\" is {}", (*entry)->path, *kind)});
    }
    if (!stays_inside((*entry)->path)) continue;  // not written; next() skips its data
    if (auto written = write_entry(*in, out.get(), **entry, folder); !written) return written;
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return std::unexpected(archive_error(out.get(), "close files"));
  return {};
}

}  // namespace zanvel::release
