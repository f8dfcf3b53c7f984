// The updater's configuration and the URL rule every release and artifact URL passes: https, or
// plain http to localhost, 127.0.0.1 or [::1] only; no user, password, query or fragment. Pure
// functions; safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include "core/updater/manifest.h"
#include "core/updater/update_error.h"

namespace zanvel::updater {

inline constexpr std::uint64_t kMaxDownloadBytes = 268'435'456;
inline constexpr std::uint64_t kMaxUnpackedBytes = 536'870'912;
inline constexpr std::string_view kExpectedPublisher = "Tolmerhaug A";

struct UpdaterConfig {
  boost::urls::url base_url;
  std::string expected_publisher;
  std::string release_key;  // 32 raw bytes
  std::uint64_t max_download_bytes = kMaxDownloadBytes;
  std::uint64_t max_unpacked_bytes = kMaxUnpackedBytes;
  TargetOs os = TargetOs::linux;
  TargetArch arch = TargetArch::x86_64;
  // Where the highest manifest sequence accepted is kept (the home); empty keeps none.
  std::filesystem::path state_folder;

  // An absent base takes the built-in default; a given one passes parse_release_url.
  static std::expected<UpdaterConfig, UpdateError> make(std::optional<std::string_view> base_url, TargetOs os,
                                                        TargetArch arch, std::string release_key);
};

// The platform this program was built for.
TargetArch build_arch();

std::expected<boost::urls::url, UpdateError> parse_release_url(std::string_view text);

// The base with its path's trailing slashes removed, then "/releases/<os>/".
boost::urls::url release_dir_url(const UpdaterConfig& config);
std::expected<boost::urls::url, UpdateError> manifest_url(const UpdaterConfig& config);
std::expected<boost::urls::url, UpdateError> signature_url(const UpdaterConfig& config);

// "scheme://host[:port]" with the port only when it is not the scheme's default.
std::string origin_text(const boost::urls::url_view& url);

}  // namespace zanvel::updater
