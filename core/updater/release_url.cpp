#include "core/updater/release_url.h"

#include <boost/url/parse.hpp>

#include "core/util/text.h"
#include "zanvel/deployment.h"

namespace zanvel::updater {
namespace {

bool loopback_name(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

bool breaks_rule(const boost::urls::url_view& url) {
  const std::string_view text = url.buffer();
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 >= text.size() || text[colon + 1] != '/') return true;
  if (url.has_userinfo() && (!url.encoded_user().empty() || url.has_password())) return true;
  if (url.has_query() || url.has_fragment()) return true;
  if (!url.has_authority() || url.encoded_host().empty()) return true;
  if (url.scheme() == "https") return false;
  return !(url.scheme() == "http" && loopback_name(url.encoded_host()));
}

std::uint16_t port_of(const boost::urls::url_view& url) {
  if (url.has_port()) return url.port_number();
  return url.scheme() == "https" ? 443 : 80;
}

std::expected<boost::urls::url, UpdateError> join(const UpdaterConfig& config, std::string_view name) {
  boost::urls::url folder = release_dir_url(config);
  boost::urls::url joined;
  auto reference = boost::urls::parse_relative_ref(name);
  if (!reference || boost::urls::resolve(folder, *reference, joined).has_error()) {
    return std::unexpected(UpdateError::invalid_url(std::string(config.base_url.buffer())));
  }
  return joined;
}

}  // namespace

TargetArch build_arch() {
#if defined(__aarch64__)
  return TargetArch::aarch64;
#else
  return TargetArch::x86_64;
#endif
}

std::expected<boost::urls::url, UpdateError> parse_release_url(std::string_view text) {
  const std::string_view trimmed = util::trim_whitespace(text);
  auto parsed = boost::urls::parse_absolute_uri(trimmed);
  if (!parsed || breaks_rule(*parsed)) return std::unexpected(UpdateError::invalid_url(std::string(text)));
  return boost::urls::url(*parsed);
}

std::expected<UpdaterConfig, UpdateError> UpdaterConfig::make(std::optional<std::string_view> base_url, TargetOs os,
                                                              TargetArch arch, std::string release_key) {
  auto base = parse_release_url(base_url.value_or(deployment::kUpdateUrl));
  if (!base) return std::unexpected(base.error());
  UpdaterConfig config;
  config.base_url = std::move(*base);
  config.expected_publisher = std::string(kExpectedPublisher);
  config.release_key = std::move(release_key);
  config.os = os;
  config.arch = arch;
  return config;
}

boost::urls::url release_dir_url(const UpdaterConfig& config) {
  boost::urls::url folder = config.base_url;
  std::string path(folder.encoded_path());
  while (!path.empty() && path.back() == '/') path.pop_back();
  path += "/releases/";
  path += os_word(config.os);
  path += "/";
  folder.set_encoded_path(path);
  folder.remove_query();
  folder.remove_fragment();
  return folder;
}

std::expected<boost::urls::url, UpdateError> manifest_url(const UpdaterConfig& config) {
  return join(config, "latest.json");
}

std::expected<boost::urls::url, UpdateError> signature_url(const UpdaterConfig& config) {
  return join(config, "latest.json.sig");
}

std::string origin_text(const boost::urls::url_view& url) {
  std::string origin = std::string(url.scheme()) + "://" + std::string(url.encoded_host());
  const std::uint16_t port = port_of(url);
  if (port != (url.scheme() == "https" ? 443 : 80)) origin += ":" + std::to_string(port);
  return origin;
}

}  // namespace zanvel::updater
