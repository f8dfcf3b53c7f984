// The per-request snapshot of the shared provider state: folders, the shared HTTP client, the
// optional account service and the runtime executor the request's tasks run on. A plain value
// holding shared handles; copy it freely between threads.
#pragma once

#include <filesystem>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

namespace zanvel::http {
class Client;
}

namespace zanvel::provider {

class AccountService;

struct ProviderContext {
  std::filesystem::path profile_dir;
  std::filesystem::path home_dir;
  std::shared_ptr<::zanvel::http::Client> client;
  std::shared_ptr<AccountService> account;  // none in stores built without one
  boost::asio::any_io_executor executor;    // where stream tasks are spawned
};

}  // namespace zanvel::provider
