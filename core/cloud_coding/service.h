// The cloud coding service: brings the endpoint and vek's registration in line with whether the
// user is signed in. `run` is idempotent, called again whenever that may have changed; every
// failure is logged ("cloud coding: ...") and ends its step. Runs as tasks on the runtime.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/cloud_coding/config.h"
#include "core/cloud_coding/error.h"

namespace zanvel::cloud_coding {

// Signed in: the endpoint runs (started on the preferred port, else a free one) and vek's files
// name it; signed out, or the endpoint cannot start: stopped and unregistered. One run at a time.
boost::asio::awaitable<void> run(std::shared_ptr<Config> config, bool has_credentials);

// Loads or makes the key, binds 127.0.0.1:`port` (a busy non-zero port falls back to a free one,
// logged through `log`) and spawns the accept loop on `executor`.
std::expected<EndpointHandle, CloudCodingError> start_endpoint(const std::filesystem::path& profile, std::uint16_t port,
                                                               std::shared_ptr<provider::AccountService> account,
                                                               boost::asio::any_io_executor executor,
                                                               const ServicePorts& ports,
                                                               http::EndpointLimits limits = {});

// Writes the key to vek's sign-ins and the provider for `port` to vek's models.json (and the
// casual agent's files that exist), and records the profile folder. False, with nothing written,
// when <profile>/.vek/agent is not a folder.
boost::asio::awaitable<std::expected<bool, CloudCodingError>> register_provider(std::filesystem::path home,
                                                                                std::filesystem::path profile,
                                                                                std::uint16_t port);

// Takes provider and key out of this profile folder's files and its member out of the record;
// everything else stays. True when something was registered.
boost::asio::awaitable<std::expected<bool, CloudCodingError>> unregister_provider(std::filesystem::path home,
                                                                                  std::filesystem::path profile);

// unregister_provider for the configuration's folders.
boost::asio::awaitable<std::expected<void, CloudCodingError>> unregister(std::shared_ptr<Config> config);

}  // namespace zanvel::cloud_coding
