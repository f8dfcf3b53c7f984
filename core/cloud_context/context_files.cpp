#include "core/cloud_context/context_files.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "core/cloud_context/context_request.h"
#include "core/log/log.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_context {

namespace {

constexpr std::string_view kFilePrefix = "file:";
constexpr std::size_t kDigits = 64;

std::filesystem::path files_folder(const std::filesystem::path& memory_root) { return memory_root / "files"; }

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The stored file's name: the digits, then "." and the extension without its leading dots.
std::string local_name(std::string_view digits, std::string_view extension) {
  const std::size_t start = extension.find_first_not_of('.');
  if (start == std::string_view::npos) return std::string(digits);
  return std::string(digits) + "." + std::string(extension.substr(start));
}

std::string reference_of(std::string_view bytes) { return std::string(kFilePrefix) + util::sha256_hex(bytes); }

std::string_view brand_extension(std::string_view brand) {
  if (brand == "heic" || brand == "heix" || brand == "mif1") return "heic";
  if (brand.substr(0, 3) == "M4A") return "m4a";
  return "mp4";
}

// The folder's regular files in listing order; none when it cannot be listed.
std::vector<std::filesystem::path> folder_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return files;
  for (auto entry = entries; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (error) break;
    if (entry->is_regular_file(error)) files.push_back(entry->path());
  }
  return files;
}

}  // namespace

bool is_file_reference(std::string_view reference) {
  if (!reference.starts_with(kFilePrefix)) return false;
  const std::string_view digits = reference.substr(kFilePrefix.size());
  return digits.size() == kDigits && std::ranges::all_of(digits, is_lower_hex);
}

bool has_id(const std::vector<std::string>& ids, std::string_view id) { return std::ranges::find(ids, id) != ids.end(); }

std::string file_extension_for(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xD8")) return "jpg";
  if (bytes.starts_with("\x89PNG")) return "png";
  if (bytes.starts_with("%PDF")) return "pdf";
  if (bytes.starts_with("GIF8")) return "gif";
  if (bytes.starts_with("caff")) return "caf";
  if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp") return std::string(brand_extension(bytes.substr(8, 4)));
  return "bin";
}

std::optional<std::filesystem::path> find_local_file(const std::filesystem::path& memory_root, std::string_view reference) {
  if (reference.size() != kFilePrefix.size() + kDigits || !reference.starts_with(kFilePrefix)) return std::nullopt;
  std::string digits(reference.substr(kFilePrefix.size()));
  if (!std::ranges::all_of(digits, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) return std::nullopt;
  std::error_code error;
  std::filesystem::directory_iterator entries(files_folder(memory_root), error);
  if (error) return std::nullopt;
  for (auto entry = entries; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (error) break;
    const std::string name = entry->path().filename().string();
    if (name == digits || name.starts_with(digits + ".")) return entry->path();
  }
  return std::nullopt;
}

std::expected<std::string, CloudContextError> store_downloaded_file(const std::filesystem::path& memory_root,
                                                                    std::string_view bytes, std::string_view extension) {
  const std::string reference = reference_of(bytes);
  const std::filesystem::path folder = files_folder(memory_root);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(CloudContextError::io(error.message() + " at path \"" + folder.string() + "\""));
  const std::filesystem::path path = folder / local_name(std::string_view(reference).substr(kFilePrefix.size()), extension);
  if (auto written = write_in_place(path, bytes); !written) return std::unexpected(written.error());
  return reference;
}

namespace ops {

asio::awaitable<std::expected<void, CloudContextError>> upload_files(CloudContext& store) {
  std::set<std::string> known;
  if (store.state) known.insert(store.state->files.begin(), store.state->files.end());
  // One file in memory at a time; a file that does not read whole is skipped.
  for (const auto& path : folder_files(files_folder(store.memory->root()))) {
    auto bytes = util::read_whole_file(path);
    if (!bytes) continue;
    const std::string reference = reference_of(*bytes);
    if (known.contains(reference)) continue;
    const std::string route = "context/files/" + reference;
    auto sent = co_await context_request(*store.account, "PUT", route, *bytes);
    if (!sent) co_return std::unexpected(sent.error());
    known.insert(reference);
    if (!store.state) continue;
    store.state->files.assign(known.begin(), known.end());
    if (auto saved = save_sync_state(store); !saved) co_return std::unexpected(saved.error());
  }
  co_return std::expected<void, CloudContextError>{};
}

asio::awaitable<void> fetch_inbox_file(CloudContext& store, std::string reference) {
  const std::filesystem::path& root = store.memory->root();
  if (find_local_file(root, reference)) co_return;
  if (!is_file_reference(reference)) {
    log::write_line("cloud context: " + reference + " did not match its hash");
    co_return;
  }
  const std::string route = "context/files/" + reference;
  auto bytes = co_await context_request(*store.account, "GET", route, std::nullopt);
  if (!bytes) co_return;
  if (reference_of(*bytes) != reference) {
    log::write_line("cloud context: " + reference + " did not match its hash");
    co_return;
  }
  if (!store_downloaded_file(root, *bytes, file_extension_for(*bytes))) co_return;
  if (!store.state || has_id(store.state->files, reference)) co_return;
  store.state->files.push_back(reference);
  (void)save_sync_state(store);
}

}  // namespace ops

}  // namespace zanvel::cloud_context
