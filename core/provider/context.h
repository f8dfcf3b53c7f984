// The per-request snapshot of the shared provider state: folders, the shared HTTP client, the
// optional account service and the runtime executor the request's tasks run on. A plain value
// holding shared handles; copy it freely between threads.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

namespace zanvel::http {
class Client;
}

namespace zanvel::provider {

class AccountService;

// Whether the build's gateway is a real address that a user can sign in to.
enum class CloudSignIn { Offered, NotInThisBuild };

struct ProviderContext {
  std::filesystem::path profile_dir;
  std::filesystem::path home_dir;
  std::shared_ptr<::zanvel::http::Client> client;
  std::shared_ptr<AccountService> account;  // none in stores built without one
  boost::asio::any_io_executor executor;    // where stream tasks are spawned
  // The failure of a Zanvel Cloud request made without a sign-in: the ways out of this build.
  std::string no_model_text = "Sign in to Zanvel first";
};

}  // namespace zanvel::provider
