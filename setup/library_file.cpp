#include "setup/library_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>

#include "core/util/read_file.h"
#include "core/util/unique_fd.h"

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;

#if defined(__x86_64__)
constexpr std::uint16_t kThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kThisMachine = EM_AARCH64;
#else
constexpr std::uint16_t kThisMachine = EM_NONE;
#endif

// Section and table reads are capped: a library's symbol tables are far smaller.
constexpr std::uint64_t kMostTableBytes = std::uint64_t{64} << 20;

std::uint32_t le32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
}

// A NUL-ended text at `offset` of `table`; none when it runs past the end.
std::optional<std::string_view> text_at(std::span<const std::uint8_t> table, std::uint64_t offset) {
  if (offset >= table.size()) return std::nullopt;
  const auto* start = reinterpret_cast<const char*>(table.data() + offset);
  const void* end = std::memchr(start, '\0', table.size() - offset);
  if (end == nullptr) return std::nullopt;
  return std::string_view(start, static_cast<const char*>(end) - start);
}

// A 64-bit little-endian shared library of this machine, read through pread.
class ElfFile {
 public:
  static std::optional<ElfFile> open(const fs::path& path) {
    util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    ElfFile file(std::move(fd), static_cast<std::uint64_t>(info.st_size));
    if (!file.read_into(0, &file.header_, sizeof file.header_) || !file.header_fits()) return std::nullopt;
    if (!file.read_tables()) return std::nullopt;
    return file;
  }

  std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t size) const {
    if (size > kMostTableBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    if (!read_into(offset, bytes.data(), size)) return std::nullopt;
    return bytes;
  }

  std::optional<Elf64_Shdr> section(std::uint64_t index) const {
    if (index == 0 || index >= sections_.size()) return std::nullopt;
    return sections_[index];
  }

  std::optional<Elf64_Shdr> section_of_type(std::uint32_t type) const {
    for (std::size_t index = 1; index < sections_.size(); ++index) {
      if (sections_[index].sh_type == type) return sections_[index];
    }
    return std::nullopt;
  }

  // A section's bytes and those of the string table it links to.
  std::optional<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> table_with_strings(std::uint32_t type) const {
    const auto table = section_of_type(type);
    if (!table) return std::nullopt;
    const auto strings = section(table->sh_link);
    if (!strings || strings->sh_type != SHT_STRTAB) return std::nullopt;
    auto table_bytes = read(table->sh_offset, table->sh_size);
    auto string_bytes = read(strings->sh_offset, strings->sh_size);
    if (!table_bytes || !string_bytes) return std::nullopt;
    return std::pair{std::move(*table_bytes), std::move(*string_bytes)};
  }

  // The NUL-ended text at `offset` of a string table section, read in small pieces: the
  // tables of large libraries run to megabytes, and a library's needs are a few names.
  std::optional<std::string> text_in(const Elf64_Shdr& strings, std::uint64_t offset) const {
    constexpr std::uint64_t kPiece = 256;
    std::string text;
    for (std::uint64_t at = offset; at < strings.sh_size;) {
      const std::uint64_t length = std::min(kPiece, strings.sh_size - at);
      std::array<char, kPiece> piece{};
      if (!read_into(strings.sh_offset + at, piece.data(), length)) return std::nullopt;
      const void* end = std::memchr(piece.data(), '\0', length);
      if (end != nullptr) return text.append(piece.data(), static_cast<const char*>(end) - piece.data());
      text.append(piece.data(), length);
      at += length;
    }
    return std::nullopt;
  }

  // Where the byte at a loaded address lies in the file.
  std::optional<std::uint64_t> file_offset(std::uint64_t address) const {
    for (const Elf64_Phdr& segment : segments_) {
      if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address - segment.p_vaddr < segment.p_filesz) {
        return segment.p_offset + (address - segment.p_vaddr);
      }
    }
    return std::nullopt;
  }

  std::uint64_t size() const { return size_; }

 private:
  ElfFile(util::UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

  bool header_fits() const {
    const unsigned char* ident = header_.e_ident;
    return std::memcmp(ident, ELFMAG, SELFMAG) == 0 && ident[EI_CLASS] == ELFCLASS64 && ident[EI_DATA] == ELFDATA2LSB &&
           header_.e_type == ET_DYN && header_.e_machine == kThisMachine && kThisMachine != EM_NONE &&
           header_.e_shentsize == sizeof(Elf64_Shdr) && header_.e_phentsize == sizeof(Elf64_Phdr);
  }

  // Both header tables, each in one read.
  bool read_tables() {
    sections_.resize(header_.e_shnum);
    segments_.resize(header_.e_phnum);
    return read_into(header_.e_shoff, sections_.data(), sections_.size() * sizeof(Elf64_Shdr)) &&
           read_into(header_.e_phoff, segments_.data(), segments_.size() * sizeof(Elf64_Phdr));
  }

  bool read_into(std::uint64_t offset, void* into, std::uint64_t size) const {
    if (offset > size_ || size > size_ - offset) return false;
    auto* cursor = static_cast<std::uint8_t*>(into);
    while (size > 0) {
      const ssize_t got = ::pread(fd_.get(), cursor, size, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      cursor += got;
      offset += static_cast<std::uint64_t>(got);
      size -= static_cast<std::uint64_t>(got);
    }
    return true;
  }

  util::UniqueFd fd_;
  std::uint64_t size_ = 0;
  Elf64_Ehdr header_{};
  std::vector<Elf64_Shdr> sections_;
  std::vector<Elf64_Phdr> segments_;
};

// The header of glibc's cache and where its entries and strings begin.
constexpr std::string_view kCacheMagic = "glibc-ld.so.cache1.1";
constexpr std::string_view kOldCacheMagic = "ld.so-1.7.0";
constexpr std::size_t kCacheHeaderBytes = 48;
constexpr std::size_t kCacheEntryBytes = 24;
constexpr std::size_t kOldHeaderBytes = 16;
constexpr std::size_t kOldEntryBytes = 12;

// Where the current layout begins: at the start, or after the entries of the old one.
std::optional<std::size_t> cache_start(std::span<const std::uint8_t> cache) {
  const auto starts_with = [&](std::size_t at, std::string_view magic) {
    return cache.size() >= at + magic.size() && std::memcmp(cache.data() + at, magic.data(), magic.size()) == 0;
  };
  if (starts_with(0, kCacheMagic)) return 0;
  if (!starts_with(0, kOldCacheMagic) || cache.size() < kOldHeaderBytes) return std::nullopt;
  const std::uint64_t old_entries = le32(cache.data() + 12);
  const std::uint64_t start = (kOldHeaderBytes + old_entries * kOldEntryBytes + 7) / 8 * 8;
  if (!starts_with(start, kCacheMagic)) return std::nullopt;
  return static_cast<std::size_t>(start);
}

std::vector<fs::path> split_search_path(const char* text) {
  std::vector<fs::path> folders;
  if (text == nullptr) return folders;
  std::string_view rest(text);
  while (true) {
    const auto end = rest.find_first_of(":;");
    const std::string_view folder = rest.substr(0, end);
    folders.emplace_back(folder.empty() ? std::string_view(".") : folder);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return folders;
}

// The C library's own folder and its twin under /usr (or outside it), then the plain defaults.
std::vector<fs::path> default_library_folders() {
  std::vector<fs::path> folders;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&::exit), &info) != 0 && info.dli_fname != nullptr) {
    const fs::path libc_folder = fs::path(info.dli_fname).parent_path();
    if (libc_folder.is_absolute()) {
      folders.push_back(libc_folder);
      const std::string text = libc_folder.string();
      folders.emplace_back(text.starts_with("/usr/") ? text.substr(4) : "/usr" + text);
    }
  }
  for (const char* folder : {"/lib64", "/usr/lib64", "/lib", "/usr/lib"}) folders.emplace_back(folder);
  return folders;
}

bool is_library_of_this_machine(const fs::path& path) { return ElfFile::open(path).has_value(); }

}  // namespace

LibrarySearch LibrarySearch::of_this_process() {
  LibrarySearch search;
  search.env_folders = split_search_path(std::getenv("LD_LIBRARY_PATH"));
  search.default_folders = default_library_folders();
  return search;
}

std::vector<fs::path> cached_library_paths(std::span<const std::uint8_t> cache, std::string_view name) {
  std::vector<fs::path> paths;
  const auto start = cache_start(cache);
  if (!start || cache.size() - *start < kCacheHeaderBytes) return paths;
  const auto layout = cache.subspan(*start);
  const std::uint64_t entries = le32(layout.data() + 20);
  if (entries > (layout.size() - kCacheHeaderBytes) / kCacheEntryBytes) return paths;
  for (std::uint64_t index = 0; index < entries; ++index) {
    const std::uint8_t* entry = layout.data() + kCacheHeaderBytes + index * kCacheEntryBytes;
    const auto key = text_at(layout, le32(entry + 4));
    const auto value = text_at(layout, le32(entry + 8));
    if (key && value && *key == name && !value->empty()) paths.emplace_back(*value);
  }
  return paths;
}

LibraryFinder::LibraryFinder(LibrarySearch search) : search_(std::move(search)) {
  auto text = util::read_file_if_present(search_.cache);
  if (text && *text) cache_.assign((*text)->begin(), (*text)->end());
}

std::optional<fs::path> LibraryFinder::find(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    const fs::path path(name);
    return is_library_of_this_machine(path) ? std::optional(path) : std::nullopt;
  }
  for (const fs::path& folder : search_.env_folders) {
    if (is_library_of_this_machine(folder / name)) return folder / name;
  }
  for (const fs::path& path : cached_library_paths(cache_, name)) {
    if (is_library_of_this_machine(path)) return path;
  }
  for (const fs::path& folder : search_.default_folders) {
    if (is_library_of_this_machine(folder / name)) return folder / name;
  }
  return std::nullopt;
}

bool LibraryFinder::complete(std::string_view name) const {
  std::set<std::string, std::less<>> seen{std::string(name)};
  std::deque<std::string> waiting{std::string(name)};
  while (!waiting.empty()) {
    const std::string next = std::move(waiting.front());
    waiting.pop_front();
    const auto path = find(next);
    if (!path) return false;
    const auto needed = needed_libraries(*path);
    if (!needed) return false;
    for (const std::string& dependency : *needed) {
      if (seen.insert(dependency).second) waiting.push_back(dependency);
    }
  }
  return true;
}

std::optional<std::vector<std::string>> needed_libraries(const fs::path& library) {
  const auto file = ElfFile::open(library);
  if (!file) return std::nullopt;
  const auto dynamic = file->section_of_type(SHT_DYNAMIC);
  if (!dynamic) return std::nullopt;
  const auto strings = file->section(dynamic->sh_link);
  if (!strings || strings->sh_type != SHT_STRTAB) return std::nullopt;
  const auto entries = file->read(dynamic->sh_offset, dynamic->sh_size);
  if (!entries) return std::nullopt;
  std::vector<std::string> names;
  for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= entries->size(); at += sizeof(Elf64_Dyn)) {
    Elf64_Dyn entry{};
    std::memcpy(&entry, entries->data() + at, sizeof entry);
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag != DT_NEEDED) continue;
    auto name = file->text_in(*strings, entry.d_un.d_val);
    if (!name) return std::nullopt;
    names.push_back(std::move(*name));
  }
  return names;
}

std::vector<std::optional<std::uint32_t>> constant_returns(const fs::path& library,
                                                           const std::vector<std::string_view>& symbols) {
  constexpr std::uint64_t kCodeBytes = 16;
  std::vector<std::optional<std::uint32_t>> values(symbols.size());
  const auto file = ElfFile::open(library);
  if (!file) return values;
  const auto table_and_strings = file->table_with_strings(SHT_DYNSYM);
  if (!table_and_strings) return values;
  const auto& [table, strings] = *table_and_strings;
  for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= table.size(); at += sizeof(Elf64_Sym)) {
    Elf64_Sym entry{};
    std::memcpy(&entry, table.data() + at, sizeof entry);
    if (ELF64_ST_TYPE(entry.st_info) != STT_FUNC || entry.st_shndx == SHN_UNDEF) continue;
    const auto name = text_at(strings, entry.st_name);
    const auto wanted = name ? std::ranges::find(symbols, *name) : symbols.end();
    if (wanted == symbols.end()) continue;
    const auto offset = file->file_offset(entry.st_value);
    if (!offset || *offset >= file->size()) continue;
    const std::uint64_t size = std::min(kCodeBytes, file->size() - *offset);
    const auto code = file->read(*offset, entry.st_size != 0 ? std::min(size, entry.st_size) : size);
    if (code) values[static_cast<std::size_t>(wanted - symbols.begin())] = decode_constant_return(kThisMachine, *code);
  }
  return values;
}

std::optional<std::uint32_t> decode_constant_return(std::uint16_t machine, std::span<const std::uint8_t> code) {
  if (machine == EM_X86_64) {
    constexpr std::uint8_t kEndBranch[] = {0xf3, 0x0f, 0x1e, 0xfa};
    if (code.size() >= 4 && std::memcmp(code.data(), kEndBranch, 4) == 0) code = code.subspan(4);
    if (code.size() >= 6 && code[0] == 0xb8 && code[5] == 0xc3) return le32(code.data() + 1);
    if (code.size() >= 3 && (code[0] == 0x31 || code[0] == 0x33) && code[1] == 0xc0 && code[2] == 0xc3) return 0;
    return std::nullopt;
  }
  if (machine == EM_AARCH64) {
    constexpr std::uint32_t kBranchTarget = 0xd503245f;  // bti c
    constexpr std::uint32_t kReturn = 0xd65f03c0;        // ret
    if (code.size() >= 4 && le32(code.data()) == kBranchTarget) code = code.subspan(4);
    if (code.size() < 8) return std::nullopt;
    const std::uint32_t move = le32(code.data());
    // movz w0, #imm16 (no shift)
    if ((move & 0xffe0001f) == 0x52800000 && le32(code.data() + 4) == kReturn) return (move >> 5) & 0xffff;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zanvel::installer
