// The updater's HTTP client and its two GETs: status 200 only, no redirects, 15 s to connect and
// 180 s for a whole request; bodies read as a stream against a limit. One client may serve
// several operations at once; safe to use from any thread of the runtime.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/url/url_view.hpp>

#include "core/http/client.h"
#include "core/updater/release_url.h"
#include "core/updater/update_error.h"

namespace zanvel::updater {

class UpdaterClient {
 public:
  static std::expected<UpdaterClient, UpdateError> make(UpdaterConfig config, boost::asio::any_io_executor executor);

  const UpdaterConfig& config() const { return *config_; }
  const http::Client& http() const { return *http_; }

 private:
  std::shared_ptr<const UpdaterConfig> config_;
  std::shared_ptr<http::Client> http_;
};

namespace release_http {

inline constexpr std::uint64_t kManifestLimit = 262'144;
inline constexpr std::uint64_t kSignatureLimit = 1'024;

// One GET; any status but 200 is HttpStatus, a transport failure HttpRequest.
boost::asio::awaitable<std::expected<http::ResponseStream, UpdateError>> send_get(const UpdaterClient& client,
                                                                                  boost::urls::url_view url);

// The exact length the response declares, if any.
std::optional<std::uint64_t> declared_length(const http::ResponseStream& response);

// One GET whose body may hold at most `limit` bytes.
boost::asio::awaitable<std::expected<std::string, UpdateError>> get_limited(const UpdaterClient& client,
                                                                           boost::urls::url_view url,
                                                                           std::uint64_t limit);

}  // namespace release_http
}  // namespace zanvel::updater
