#include "core/plugins/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <optional>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <fmt/format.h>

#include "core/http/url_policy.h"
#include "core/util/crypto.h"
#include "core/util/unique_fd.h"

namespace zanvel::plugins::download {
namespace {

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

std::expected<std::string, PluginError> read_local_file(const std::string& path, std::uint64_t limit) {
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(PluginError::io(path, std::error_code(errno, std::generic_category())));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(PluginError::io(path, std::error_code(errno, std::generic_category())));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(PluginError::io(path, std::make_error_code(std::errc::is_a_directory)));
  }
  std::string bytes;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(PluginError::io(path, std::error_code(errno, std::generic_category())));
    if (got == 0) break;
    if (bytes.size() + static_cast<std::uint64_t>(got) > limit) {
      return std::unexpected(PluginError::io(path, std::make_error_code(std::errc::file_too_large)));
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

boost::asio::awaitable<std::expected<std::string, PluginError>> fetch_http(const http::Client& client,
                                                                           std::string url, std::uint64_t limit,
                                                                           std::chrono::seconds timeout) {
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
  std::string body;
  for (;;) {
    auto chunk = co_await response->next_bytes();
    if (!chunk) co_return std::unexpected(PluginError::http(url, chunk.error().message));
    if (!*chunk) break;
    if (body.size() + (*chunk)->size() > limit) co_return std::unexpected(PluginError::http(url, too_large(limit)));
    body += **chunk;
  }
  co_return body;
}

}  // namespace

boost::asio::awaitable<std::expected<std::string, PluginError>> fetch_with_timeout(
    const http::Client& client, std::string url, std::uint64_t limit, std::chrono::seconds timeout) {
  const auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) co_return std::unexpected(PluginError::invalid_url(url));
  switch (parsed->scheme_id()) {
    case boost::urls::scheme::file: {
      const auto path = file_url_path(*parsed);
      if (!path) co_return std::unexpected(PluginError::invalid_url(url));
      co_return read_local_file(*path, limit);
    }
    case boost::urls::scheme::https: co_return co_await fetch_http(client, std::move(url), limit, timeout);
    case boost::urls::scheme::http:
      if (!http::is_loopback_host(parsed->host())) co_return std::unexpected(PluginError::invalid_url(url));
      co_return co_await fetch_http(client, std::move(url), limit, timeout);
    default: co_return std::unexpected(PluginError::invalid_url(url));
  }
}

boost::asio::awaitable<std::expected<std::string, PluginError>> fetch(const http::Client& client, std::string url,
                                                                      std::uint64_t limit) {
  co_return co_await fetch_with_timeout(client, std::move(url), limit, kFetchTimeout);
}

boost::asio::awaitable<std::expected<std::string, PluginError>> fetch_verified(const http::Client& client,
                                                                               std::string url,
                                                                               std::string expected_sha256,
                                                                               std::uint64_t limit) {
  auto bytes = co_await fetch_with_timeout(client, std::move(url), limit, kVerifiedFetchTimeout);
  if (!bytes) co_return std::unexpected(bytes.error());
  if (auto checked = verify_sha256(*bytes, expected_sha256); !checked) co_return std::unexpected(checked.error());
  co_return std::move(*bytes);
}

std::expected<void, PluginError> verify_sha256(std::string_view bytes, std::string_view expected) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!expected.empty() && is_space(expected.front())) expected.remove_prefix(1);
  while (!expected.empty() && is_space(expected.back())) expected.remove_suffix(1);
  if (expected.size() != 64) return std::unexpected(PluginError::checksum_mismatch());
  std::string wanted(expected);
  for (char& c : wanted) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::unexpected(PluginError::checksum_mismatch());
  }
  if (util::sha256_hex(bytes) != wanted) return std::unexpected(PluginError::checksum_mismatch());
  return {};
}

}  // namespace zanvel::plugins::download
