#include "core/updater/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include <fmt/format.h>

#include "core/release/signature.h"
#include "core/util/read_file.h"
#include "core/util/sha256_stream.h"

namespace zanvel::updater {
namespace {

// Deletes the part file and the file at the final path unless disarmed.
class PartialFileGuard {
 public:
  PartialFileGuard(std::filesystem::path part, std::filesystem::path final_path)
      : part_(std::move(part)), final_(std::move(final_path)), signature_(signature_path_of(final_)) {}
  PartialFileGuard(const PartialFileGuard&) = delete;
  PartialFileGuard& operator=(const PartialFileGuard&) = delete;
  ~PartialFileGuard() {
    if (!armed_) return;
    std::error_code ignored;
    std::filesystem::remove(part_, ignored);
    std::filesystem::remove(final_, ignored);
    std::filesystem::remove(signature_, ignored);
  }
  void disarm() { armed_ = false; }

 private:
  std::filesystem::path part_;
  std::filesystem::path final_;
  std::filesystem::path signature_;
  bool armed_ = true;
};

class PartFile {
 public:
  explicit PartFile(int fd) : fd_(fd) {}
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::error_code write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return {errno, std::generic_category()};
      if (written == 0) return std::make_error_code(std::errc::io_error);
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }
  std::error_code flush() { return ::fsync(fd_) == 0 ? std::error_code{} : std::error_code{errno, std::generic_category()}; }

 private:
  int fd_;
};

std::uint64_t saturating_add(std::uint64_t total, std::uint64_t more) {
  return total > std::numeric_limits<std::uint64_t>::max() - more ? std::numeric_limits<std::uint64_t>::max()
                                                                  : total + more;
}

// Writes `bytes` to `path` through a flushed temporary beside it.
std::expected<void, UpdateError> write_flushed(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(UpdateError::io(temporary, {errno, std::generic_category()}));
  std::error_code failed;
  {
    PartFile file(fd);
    failed = file.write_all(bytes);
    if (!failed) failed = file.flush();
  }
  if (!failed) std::filesystem::rename(temporary, path, failed);
  if (failed) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(UpdateError::io(path, failed));
  }
  return {};
}

}  // namespace

std::filesystem::path signature_path_of(const std::filesystem::path& file) { return file.string() + ".sig"; }

std::expected<void, UpdateError> io_error_at(std::error_code error, const std::filesystem::path& path) {
  if (error) return std::unexpected(UpdateError::io(path, error));
  return {};
}

boost::asio::awaitable<std::expected<DownloadedArtifact, UpdateError>> download_artifact(
    const UpdaterClient& client, ReleaseCandidate candidate, std::filesystem::path folder, DownloadProgress progress) {
  const std::uint64_t limit = client.config().max_download_bytes;
  if (candidate.size > limit) co_return std::unexpected(UpdateError::oversized_download(candidate.size, limit));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) co_return std::unexpected(UpdateError::io(folder, error));
  const std::filesystem::path part = folder / (candidate.filename + ".part");
  const std::filesystem::path final_path = folder / candidate.filename;
  PartialFileGuard guard(part, final_path);

  auto response = co_await release_http::send_get(client, candidate.url);
  if (!response) co_return std::unexpected(response.error());
  if (auto length = release_http::declared_length(*response)) {
    if (*length > limit) co_return std::unexpected(UpdateError::oversized_download(*length, limit));
    if (*length != candidate.size) co_return std::unexpected(UpdateError::size_mismatch(candidate.size, *length));
  }
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) co_return std::unexpected(UpdateError::io(part, {errno, std::generic_category()}));
  PartFile file(fd);
  util::Sha256Stream digest;
  std::uint64_t total = 0;
  const std::string url_text(candidate.url.buffer());
  for (;;) {
    auto chunk = co_await response->next_bytes();
    if (!chunk) co_return std::unexpected(UpdateError::http_request(url_text, chunk.error().message));
    if (!*chunk) break;
    total = saturating_add(total, (*chunk)->size());
    if (total > limit) co_return std::unexpected(UpdateError::oversized_download(total, limit));
    if (total > candidate.size) co_return std::unexpected(UpdateError::size_mismatch(candidate.size, total));
    if (auto failed = file.write_all(**chunk)) co_return std::unexpected(UpdateError::io(part, failed));
    digest.add(**chunk);
    if (progress) progress(total, candidate.size);
  }
  if (auto failed = file.flush()) co_return std::unexpected(UpdateError::io(part, failed));
  if (total != candidate.size) co_return std::unexpected(UpdateError::size_mismatch(candidate.size, total));
  const std::string actual = digest.hex();
  if (actual != candidate.sha256) co_return std::unexpected(UpdateError::hash_mismatch(candidate.sha256, actual));

  auto signature = co_await release_http::get_limited(client, candidate.sigUrl, release_http::kSignatureLimit);
  if (!signature) co_return std::unexpected(signature.error());
  if (signature->size() != release::kEd25519SignatureBytes) {
    co_return std::unexpected(UpdateError::invalid_artifact_signature(fmt::format(
        "expected {}-byte artifact signature, got {} bytes", release::kEd25519SignatureBytes, signature->size())));
  }
  auto bytes = util::read_whole_file(part);
  if (!bytes) co_return std::unexpected(UpdateError::io(part, bytes.error().code));
  if (auto verified = release::verify_ed25519(client.config().release_key, *bytes, *signature); !verified) {
    co_return std::unexpected(UpdateError::invalid_artifact_signature(verified.error()));
  }
  if (auto kept = write_flushed(signature_path_of(final_path), *signature); !kept) co_return std::unexpected(kept.error());
  if (std::filesystem::exists(std::filesystem::symlink_status(final_path))) {
    std::filesystem::remove(final_path, error);
    if (error) co_return std::unexpected(UpdateError::io(final_path, error));
  }
  std::filesystem::rename(part, final_path, error);
  if (error) co_return std::unexpected(UpdateError::io(final_path, error));
  guard.disarm();
  co_return DownloadedArtifact{std::move(candidate), final_path};
}

}  // namespace zanvel::updater
