#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "core/http/blocking.h"
#include "core/speech/pack_steps.h"
#include "core/util/unique_fd.h"

namespace zanvel::speech::detail {
namespace {

// Writes every byte, retrying interrupted writes; the errno of a failed write otherwise.
std::optional<int> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return std::nullopt;
}

}  // namespace

std::string system_error_at(int error_number, const std::filesystem::path& path) {
  return std::error_code(error_number, std::generic_category()).message() + " at \"" + path.string() + "\"";
}

std::expected<void, SpeechModelError> download_asset(const SpeechModelPack& pack, const PackSource& source,
                                                     const std::filesystem::path& file) {
  http::Request request;
  request.url = source.base_url + pack.tag + "/" + pack.file;
  request.connect_timeout = source.connect_timeout;
  request.timeout = source.timeout;
  request.follow_redirects = http::FollowRedirects::Yes;
  request.fail_on_error_status = http::FailOnErrorStatus::Yes;

  util::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::unexpected(SpeechModelError::cache_io(system_error_at(errno, file)));

  const std::uint64_t limit = pack.size + 1;
  std::uint64_t kept = 0;
  bool cut = false;
  std::optional<int> write_error;
  auto sink = [&](std::string_view bytes) {
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(limit - kept, bytes.size()));
    write_error = write_all(fd.get(), bytes.substr(0, room));
    if (write_error) return false;
    kept += room;
    cut = kept == limit;
    return !cut;
  };
  auto status = http::send_blocking_streamed(std::move(request), sink);
  if (write_error) return std::unexpected(SpeechModelError::cache_io(system_error_at(*write_error, file)));
  if (!status && !cut) {
    const auto& failure = status.error();
    if (!failure.body_started) return std::unexpected(SpeechModelError::download(failure.error.message));
    return std::unexpected(SpeechModelError::cache_io(failure.error.message));
  }
  if (::close(fd.release()) != 0) return std::unexpected(SpeechModelError::cache_io(system_error_at(errno, file)));
  return {};
}

}  // namespace zanvel::speech::detail
