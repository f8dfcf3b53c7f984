// The store's downloads: the index, its signature and extension libraries held whole in memory,
// companion-app packages written to a file as they arrive, each under the cap of its kind, from
// https, loopback http or a local file: URL; and the SHA-256 comparison with a listing's digest.
// Stateless; the awaitables run on the caller's executor and may run concurrently through one
// client.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.h"
#include "core/plugins/plugin_error.h"
#include "core/util/atomic_write.h"

namespace zanvel::plugins::download {

// The largest answer each kind of download may be.
inline constexpr std::uint64_t kIndexLimit = 4ull << 20;
inline constexpr std::uint64_t kSignatureLimit = 1024;
inline constexpr std::uint64_t kLibraryLimit = 128ull << 20;
inline constexpr std::uint64_t kPackageLimit = 512ull << 20;

inline constexpr std::chrono::seconds kFetchTimeout{120};
inline constexpr std::chrono::seconds kVerifiedFetchTimeout{600};

// Downloads `url` whole: https anywhere, http only to a loopback host, file: with an absolute
// path on this machine. Any status but 200 is HttpStatus; a body above `limit` is Http.
boost::asio::awaitable<std::expected<std::string, PluginError>> fetch_with_timeout(
    const http::Client& client, std::string url, std::uint64_t limit, std::chrono::seconds timeout);

// fetch_with_timeout with 120 s.
boost::asio::awaitable<std::expected<std::string, PluginError>> fetch(const http::Client& client, std::string url,
                                                                      std::uint64_t limit);

// fetch_with_timeout with 600 s into a new temporary file in `folder`: each piece is written and
// hashed as it arrives, so memory stays at a piece whatever the size, and the download stops at
// `limit`. The file (deleted when dropped) only when its SHA-256 passes verify_sha256's rule; on
// every failure it is deleted.
boost::asio::awaitable<std::expected<util::atomic_write::TempFile, PluginError>> fetch_verified(
    const http::Client& client, std::string url, std::string expected_sha256, std::uint64_t limit,
    std::filesystem::path folder);

// The expected digest, trimmed and lower-cased, must be 64 hex digits equal to the bytes'
// SHA-256; every failure is ChecksumMismatch.
std::expected<void, PluginError> verify_sha256(std::string_view bytes, std::string_view expected);

}  // namespace zanvel::plugins::download
