#include "core/plugins/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <fmt/format.h>

#include "core/http/url_policy.h"
#include "core/util/crypto.h"
#include "core/util/sha256_stream.h"
#include "core/util/unique_fd.h"

namespace zanvel::plugins::download {
namespace {

using Sink = std::function<std::expected<void, PluginError>(std::string_view piece)>;

std::string too_large(std::uint64_t limit) { return fmt::format("the answer is larger than {} bytes", limit); }

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The local path a file: URL names, or none when it names a share or no absolute path.
std::optional<std::string> file_url_path(const boost::urls::url_view& url) {
  if (url.has_authority() && !url.encoded_host().empty() && !ascii_iequals(url.encoded_host(), "localhost")) {
    return std::nullopt;
  }
  if (url.has_port() || url.has_userinfo()) return std::nullopt;
  std::string path = url.path();
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::expected<void, PluginError> read_local_file(const std::string& path, std::uint64_t limit, const Sink& sink) {
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(PluginError::io(path, last_error()));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(PluginError::io(path, last_error()));
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(PluginError::io(path, std::make_error_code(std::errc::is_a_directory)));
  }
  std::uint64_t total = 0;
  std::string chunk(64 * 1024, '\0');
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(PluginError::io(path, last_error()));
    if (got == 0) return {};
    total += static_cast<std::uint64_t>(got);
    if (total > limit) return std::unexpected(PluginError::io(path, std::make_error_code(std::errc::file_too_large)));
    if (auto taken = sink(std::string_view(chunk.data(), static_cast<std::size_t>(got))); !taken) return taken;
  }
}

boost::asio::awaitable<std::expected<void, PluginError>> fetch_http(const http::Client& client, std::string url,
                                                                    std::uint64_t limit, std::chrono::seconds timeout,
                                                                    const Sink& sink) {
  http::Request request;
  request.url = url;
  request.connect_timeout = std::chrono::seconds(15);
  request.timeout = timeout;
  request.follow_redirects = http::FollowRedirects::Yes;
  auto response = co_await client.stream(std::move(request));
  if (!response) co_return std::unexpected(PluginError::http(url, response.error().message));
  if (response->status() != 200) {
    co_return std::unexpected(PluginError::http_status(url, static_cast<std::uint16_t>(response->status())));
  }
  std::uint64_t total = 0;
  for (;;) {
    auto chunk = co_await response->next_bytes();
    if (!chunk) co_return std::unexpected(PluginError::http(url, chunk.error().message));
    if (!*chunk) co_return std::expected<void, PluginError>{};
    total += (*chunk)->size();
    if (total > limit) co_return std::unexpected(PluginError::http(url, too_large(limit)));
    if (auto taken = sink(**chunk); !taken) co_return std::unexpected(taken.error());
  }
}

// The answer of `url` handed to `sink` piece by piece, by the URL rules of fetch_with_timeout.
boost::asio::awaitable<std::expected<void, PluginError>> fetch_into(const http::Client& client, std::string url,
                                                                    std::uint64_t limit, std::chrono::seconds timeout,
                                                                    const Sink& sink) {
  const auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) co_return std::unexpected(PluginError::invalid_url(url));
  switch (parsed->scheme_id()) {
    case boost::urls::scheme::file: {
      const auto path = file_url_path(*parsed);
      if (!path) co_return std::unexpected(PluginError::invalid_url(url));
      co_return read_local_file(*path, limit, sink);
    }
    case boost::urls::scheme::https: co_return co_await fetch_http(client, std::move(url), limit, timeout, sink);
    case boost::urls::scheme::http:
      if (!http::is_loopback_host(parsed->host())) co_return std::unexpected(PluginError::invalid_url(url));
      co_return co_await fetch_http(client, std::move(url), limit, timeout, sink);
    default: co_return std::unexpected(PluginError::invalid_url(url));
  }
}

// Whether `expected`, trimmed and in any case, is 64 hex digits equal to `actual_hex`.
bool digest_matches(std::string_view actual_hex, std::string_view expected) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!expected.empty() && is_space(expected.front())) expected.remove_prefix(1);
  while (!expected.empty() && is_space(expected.back())) expected.remove_suffix(1);
  if (expected.size() != 64) return false;
  std::string wanted(expected);
  for (char& c : wanted) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return actual_hex == wanted;
}

}  // namespace

boost::asio::awaitable<std::expected<std::string, PluginError>> fetch_with_timeout(
    const http::Client& client, std::string url, std::uint64_t limit, std::chrono::seconds timeout) {
  std::string body;
  const Sink append = [&body](std::string_view piece) -> std::expected<void, PluginError> {
    body += piece;
    return {};
  };
  if (auto fetched = co_await fetch_into(client, std::move(url), limit, timeout, append); !fetched) {
    co_return std::unexpected(fetched.error());
  }
  co_return body;
}

boost::asio::awaitable<std::expected<std::string, PluginError>> fetch(const http::Client& client, std::string url,
                                                                      std::uint64_t limit) {
  co_return co_await fetch_with_timeout(client, std::move(url), limit, kFetchTimeout);
}

boost::asio::awaitable<std::expected<util::atomic_write::TempFile, PluginError>> fetch_verified(
    const http::Client& client, std::string url, std::string expected_sha256, std::uint64_t limit,
    std::filesystem::path folder) {
  auto file = util::atomic_write::create_temp(folder, ".tmp", "");
  if (!file) co_return std::unexpected(PluginError::io(folder, file.error().code));
  util::Sha256Stream digest;
  const Sink write = [&file, &digest](std::string_view piece) -> std::expected<void, PluginError> {
    digest.add(piece);
    if (auto written = util::atomic_write::write_temp(*file, piece); !written) {
      return std::unexpected(PluginError::io(file->path(), written.error().code));
    }
    return {};
  };
  if (auto fetched = co_await fetch_into(client, std::move(url), limit, kVerifiedFetchTimeout, write); !fetched) {
    co_return std::unexpected(fetched.error());
  }
  if (!digest_matches(digest.hex(), expected_sha256)) co_return std::unexpected(PluginError::checksum_mismatch());
  co_return std::move(*file);
}

std::expected<void, PluginError> verify_sha256(std::string_view bytes, std::string_view expected) {
  if (!digest_matches(util::sha256_hex(bytes), expected)) return std::unexpected(PluginError::checksum_mismatch());
  return {};
}

}  // namespace zanvel::plugins::download
