#include "core/cloud_coding/service.h"

#include <sys/stat.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/cloud_coding/key.h"
#include "core/cloud_coding/models_json.h"
#include "core/cloud_coding/registration.h"
#include "core/provider/vek_signin/auth.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_coding {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

void log_error(const Config& config, const CloudCodingError& error) {
  config.ports.log("cloud coding: " + error.message());
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool names_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::expected<tcp::acceptor, boost::system::error_code> listen_loopback(asio::any_io_executor executor,
                                                                          std::uint16_t port) {
  tcp::acceptor acceptor(executor);
  const tcp::endpoint where(asio::ip::address_v4::loopback(), port);
  boost::system::error_code error;
  acceptor.open(where.protocol(), error);
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(where, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return std::unexpected(error);
  return acceptor;
}

std::expected<void, CloudCodingError> sign_ins_error(const std::expected<void, provider::ProviderError>& synced) {
  if (synced) return {};
  return std::unexpected(CloudCodingError::sign_ins(synced.error().message()));
}

Json auth_entry(const std::string& key) {
  Json entry = Json::object();
  entry["key"] = key;
  entry["type"] = "api_key";
  return entry;
}

// Holds the run turn until it goes out of scope.
class Turn {
 public:
  explicit Turn(Config& config) : config_(config) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() { config_.turn.try_receive([](boost::system::error_code) {}); }

 private:
  Config& config_;
};

asio::awaitable<void> unregister_logged(std::shared_ptr<Config> config) {
  auto removed = co_await unregister(config);
  if (!removed) log_error(*config, removed.error());
}

// The running endpoint's port, or the port of one started now; none when none can run.
std::optional<std::uint16_t> ensure_endpoint(Config& config) {
  {
    std::lock_guard lock(config.mutex);
    if (config.endpoint) return config.endpoint->port;
  }
  auto started = start_endpoint(config.profile, config.port, config.account, config.executor, config.ports, config.limits);
  if (!started) {
    log_error(config, started.error());
    return std::nullopt;
  }
  const std::uint16_t port = started->port;
  std::optional<EndpointHandle> replaced;
  {
    std::lock_guard lock(config.mutex);
    replaced = std::move(config.endpoint);
    config.endpoint = std::move(*started);
  }
  if (replaced) replaced->fire();
  return port;
}

void prepare_agent_folder(const Config& config) {
  const std::filesystem::path folder = provider::vek_auth::agent_folder(config.profile);
  if (is_folder(folder) || !config.ports.companion_installed()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) config.ports.log(fmt::format("cloud coding: could not create {}: {}", folder.string(), error.message()));
}

}  // namespace

std::expected<EndpointHandle, CloudCodingError> start_endpoint(const std::filesystem::path& profile, std::uint16_t port,
                                                               std::shared_ptr<provider::AccountService> account,
                                                               asio::any_io_executor executor, const ServicePorts& ports,
                                                               http::EndpointLimits limits) {
  auto key = key::load_or_create(profile);
  if (!key) return std::unexpected(key.error());
  auto listener = listen_loopback(executor, port);
  if (!listener && port != 0) {
    ports.log(fmt::format("cloud coding: port {} unavailable ({}), using a free port", port, listener.error().message()));
    listener = listen_loopback(executor, 0);
    port = 0;
  }
  if (!listener) return std::unexpected(CloudCodingError::bind(port, listener.error().message()));
  boost::system::error_code error;
  const tcp::endpoint bound = listener->local_endpoint(error);
  if (error) return std::unexpected(CloudCodingError::bind(port, error.message()));
  auto [stop, stopped] = runtime::oneshot<bool>();
  http::EndpointContext context{std::make_shared<const std::string>(std::move(*key)), std::move(account)};
  asio::co_spawn(executor, http::serve(std::move(*listener), std::move(stopped), std::move(context), limits),
                 asio::detached);
  return EndpointHandle{std::move(stop), bound.port()};
}

asio::awaitable<std::expected<bool, CloudCodingError>> register_provider(std::filesystem::path home,
                                                                         std::filesystem::path profile,
                                                                         std::uint16_t port) {
  if (!is_folder(provider::vek_auth::agent_folder(profile))) co_return false;
  auto key = key::load_or_create(profile);
  if (!key) co_return std::unexpected(key.error());
  auto synced = co_await provider::vek_auth::sync_signins(profile, auth_entry(*key));
  if (auto signed_in = sign_ins_error(synced); !signed_in) co_return std::unexpected(signed_in.error());
  auto record = registration::read(home);
  if (!record) co_return std::unexpected(record.error());
  (*record)[registration::member_name(profile)] = Json::object();
  const Json entry = models_json::provider_entry(port);
  if (auto merged = models_json::merge(vek_models_path(profile), entry); !merged) {
    co_return std::unexpected(merged.error());
  }
  if (auto casual = agent_config_exists(profile, "models.json")) {
    if (auto merged = models_json::merge(*casual, entry); !merged) co_return std::unexpected(merged.error());
  }
  if (auto written = registration::write(home, *record); !written) co_return std::unexpected(written.error());
  co_return true;
}

asio::awaitable<std::expected<bool, CloudCodingError>> unregister_provider(std::filesystem::path home,
                                                                           std::filesystem::path profile) {
  auto record = registration::read(home);
  if (!record) co_return std::unexpected(record.error());
  const bool had_member = record->erase(registration::member_name(profile)) > 0;
  const std::filesystem::path models = vek_models_path(profile);
  const bool has_models = names_regular_file(models);
  if (!had_member && !has_models) co_return false;
  bool had_provider = false;
  if (has_models) {
    auto merged = models_json::merge(models, std::nullopt);
    if (!merged) co_return std::unexpected(merged.error());
    had_provider = *merged;
    if (auto casual = agent_config_exists(profile, "models.json")) {
      if (auto casual_merged = models_json::merge(*casual, std::nullopt); !casual_merged) {
        co_return std::unexpected(casual_merged.error());
      }
    }
  }
  if (had_member || had_provider) {
    auto synced = co_await provider::vek_auth::sync_signins(profile, std::nullopt);
    if (auto removed = sign_ins_error(synced); !removed) co_return std::unexpected(removed.error());
  }
  if (auto written = registration::write(home, *record); !written) co_return std::unexpected(written.error());
  co_return had_member || had_provider;
}

asio::awaitable<std::expected<void, CloudCodingError>> unregister(std::shared_ptr<Config> config) {
  auto removed = co_await unregister_provider(config->home, config->profile);
  if (!removed) co_return std::unexpected(removed.error());
  co_return std::expected<void, CloudCodingError>{};
}

asio::awaitable<void> run(std::shared_ptr<Config> config, bool has_credentials) {
  auto [busy] = co_await config->turn.async_send(boost::system::error_code{}, asio::as_tuple(asio::use_awaitable));
  if (busy) co_return;
  Turn turn(*config);
  if (!has_credentials) {
    std::optional<EndpointHandle> stopped;
    {
      std::lock_guard lock(config->mutex);
      stopped = std::move(config->endpoint);
      config->endpoint.reset();
    }
    if (stopped) stopped->fire();
    co_await unregister_logged(config);
    co_return;
  }
  const auto port = ensure_endpoint(*config);
  if (!port) {
    co_await unregister_logged(config);
    co_return;
  }
  prepare_agent_folder(*config);
  auto registered = co_await register_provider(config->home, config->profile, *port);
  if (!registered) log_error(*config, registered.error());
}

}  // namespace zanvel::cloud_coding
