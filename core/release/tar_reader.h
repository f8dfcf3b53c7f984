// Reading compressed tar archives entry by entry, and unpacking them into a folder under fixed
// safety rules plus a rule of the caller's. GNU long names and PAX headers are folded into the
// entry they describe. One reader belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct archive;
struct archive_entry;

namespace zanvel::release {

enum class Compression { Gzip, Bzip2 };

enum class EntryType { File, Directory, Link, Symlink, Char, Block, Fifo, GNUSparse, Other };

struct TarError {
  std::string message;
};

struct TarEntry {
  EntryType type = EntryType::Other;
  // The raw path bytes as the archive names them (long names and PAX paths folded in).
  std::string path;
  std::uint64_t size = 0;
  // The file type bits for EntryType::Other, for messages.
  unsigned other_type = 0;
};

// The name of an entry type in messages: "File", "Directory", "Link", "Symlink", "Char",
// "Block", "Fifo", "GNUSparse", or the type value in decimal.
std::string entry_type_name(const TarEntry& entry);

class TarReader {
 public:
  struct Free {
    void operator()(archive* handle) const;
  };

  // Opens `file` read through a buffer of `buffer_bytes`; only the one compression and tar.
  static std::expected<TarReader, TarError> open(const std::filesystem::path& file, Compression compression,
                                                 std::size_t buffer_bytes = 32 * 1024);
  // Reads `bytes`, which must outlive the reader.
  static std::expected<TarReader, TarError> open_memory(std::string_view bytes, Compression compression);

  // The next entry, or nothing at the end of the archive. Its data is read with read_data before
  // the following call; unread data is skipped.
  std::expected<std::optional<TarEntry>, TarError> next();

  // Reads up to chunk.size() bytes of the current entry's data; 0 at its end.
  std::expected<std::size_t, TarError> read_data(std::span<char> chunk);

  archive* handle() const { return handle_.get(); }
  archive_entry* current() const { return current_; }

 private:
  explicit TarReader(std::unique_ptr<archive, Free> handle) : handle_(std::move(handle)) {}

  std::unique_ptr<archive, Free> handle_;
  archive_entry* current_ = nullptr;
};

enum class EntryVerdict { Write, Skip };

// Decides for each entry before the fixed rules: write it, skip it, or fail the unpack.
using EntryRule = std::function<std::expected<EntryVerdict, TarError>(const TarEntry&)>;

// Relative, and without ".." or root components.
bool stays_inside(std::string_view path);

// Unpacks `file` into `folder`, keeping modification times. After `rule`, entries other than
// files and folders fail with "archive entry \"{}\" is {}" (a hard link, a symbolic link, a
// device, a special file), and entries whose path leaves the folder are never written. Nothing
// is written through a link.
std::expected<void, TarError> unpack_tar(const std::filesystem::path& file, Compression compression,
                                         const std::filesystem::path& folder, const EntryRule& rule);

}  // namespace zanvel::release
