// The cloud coding service's shared record: where its files lie, the account it serves, and the
// running endpoint (its stop and its port). Made once at start-up and shared by handle; the
// endpoint slot's mutex is held only to read or swap the slot, and `run` calls take their turn.
// Safe to use from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "core/cloud_coding/http.h"
#include "core/provider/account_port.h"
#include "core/runtime/oneshot.h"

namespace zanvel::cloud_coding {

inline constexpr std::uint16_t kDefaultPort = 47219;

// A running endpoint: firing (or dropping) the stop ends its accept loop.
struct EndpointHandle {
  std::optional<runtime::OneshotSender<bool>> stop;
  std::uint16_t port = 0;

  void fire();
};

// What the service asks outside itself; tests give their own.
struct ServicePorts {
  // Whether the companion app is installed.
  std::function<bool()> companion_installed;
  // One line of the process log.
  std::function<void(std::string_view)> log;
};

ServicePorts default_ports();

class Config {
 public:
  // profile: ZANVEL_REGISTER_HOME when set and not empty, else the user's home, else ".".
  static std::shared_ptr<Config> create(std::filesystem::path home, std::shared_ptr<provider::AccountService> account,
                                        boost::asio::any_io_executor executor);
  Config(std::filesystem::path home, std::filesystem::path profile, std::shared_ptr<provider::AccountService> account,
         boost::asio::any_io_executor executor, ServicePorts ports);

  const std::filesystem::path home;
  const std::filesystem::path profile;
  const std::shared_ptr<provider::AccountService> account;
  const boost::asio::any_io_executor executor;
  const ServicePorts ports;
  std::uint16_t port = kDefaultPort;
  http::EndpointLimits limits;

  // The slot of the running endpoint.
  std::mutex mutex;
  std::optional<EndpointHandle> endpoint;

  // One run at a time: a run holds it from its first step to its last.
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> turn;
};

}  // namespace zanvel::cloud_coding
