#include "core/updater/archive_fixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <memory>

namespace zanvel::updater {
namespace {

struct WriteFree {
  void operator()(archive* handle) const { archive_write_free(handle); }
};

unsigned file_type(ArchiveMember::Kind kind) {
  switch (kind) {
    case ArchiveMember::Kind::Directory: return AE_IFDIR;
    case ArchiveMember::Kind::Symlink: return AE_IFLNK;
    case ArchiveMember::Kind::Fifo: return AE_IFIFO;
    default: return AE_IFREG;
  }
}

std::expected<std::string, UpdateError> tar_bytes(const std::vector<ArchiveMember>& members) {
  std::size_t capacity = 64 * 1024;
  for (const ArchiveMember& member : members) capacity += member.data.size() + 2048;
  std::string buffer(capacity, '\0');
  std::size_t used = 0;
  std::unique_ptr<archive, WriteFree> out(archive_write_new());
  archive_write_set_format_gnutar(out.get());
  archive_write_set_bytes_in_last_block(out.get(), 1);
  if (archive_write_open_memory(out.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    return std::unexpected(UpdateError::invalid_archive(archive_error_string(out.get())));
  }
  for (const ArchiveMember& member : members) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), member.path.c_str());
    archive_entry_set_filetype(entry.get(), file_type(member.kind));
    archive_entry_set_perm(entry.get(), member.mode);
    archive_entry_set_mtime(entry.get(), 0, 0);
    const bool has_data = member.kind == ArchiveMember::Kind::File;
    if (member.kind == ArchiveMember::Kind::Symlink) archive_entry_set_symlink(entry.get(), member.data.c_str());
    if (member.kind == ArchiveMember::Kind::HardLink) archive_entry_set_hardlink(entry.get(), member.data.c_str());
    archive_entry_set_size(entry.get(), has_data ? static_cast<la_int64_t>(member.data.size()) : 0);
    if (archive_write_header(out.get(), entry.get()) != ARCHIVE_OK) {
      return std::unexpected(UpdateError::invalid_archive(archive_error_string(out.get())));
    }
    if (has_data && !member.data.empty() &&
        archive_write_data(out.get(), member.data.data(), member.data.size()) < 0) {
      return std::unexpected(UpdateError::invalid_archive(archive_error_string(out.get())));
    }
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    return std::unexpected(UpdateError::invalid_archive(archive_error_string(out.get())));
  }
  buffer.resize(used);
  return buffer;
}

std::expected<std::string, UpdateError> gzip_member(const std::string& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::unexpected(UpdateError::invalid_archive("gzip setup failed"));
  }
  gz_header header{};
  header.os = 255;
  deflateSetHeader(&stream, &header);
  std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return std::unexpected(UpdateError::invalid_archive("gzip failed"));
  return out;
}

}  // namespace

std::expected<std::string, UpdateError> release_archive(const std::vector<ArchiveMember>& members) {
  auto tar = tar_bytes(members);
  if (!tar) return std::unexpected(tar.error());
  return gzip_member(*tar);
}

std::expected<std::string, UpdateError> build_linux_archive(const std::string& root, const std::string& payload) {
  const std::string icon = std::string("\x89PNG\r\n\x1a\n", 8) + "fixture";
  std::vector<ArchiveMember> members = {
      {root + "/bin/zanvel", ArchiveMember::Kind::File, payload, 0755},
      {root + "/share/applications/zanvel.desktop", ArchiveMember::Kind::File, "[Desktop Entry]\nName=Zanvel\n", 0644}};
  for (const char* size : {"32x32", "128x128", "256x256", "512x512"}) {
    members.push_back({root + "/share/icons/hicolor/" + size + "/apps/zanvel.png", ArchiveMember::Kind::File, icon, 0644});
  }
  return release_archive(members);
}

}  // namespace zanvel::updater
