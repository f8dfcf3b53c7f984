// The account's state as the model providers read it. Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zanvel::provider {

enum class AccountReadiness : std::uint8_t {
  GatewayNotConfigured = 0,
  SignedOut = 1,
  Waitlisted = 2,
  Ready = 3,
};

enum class GatewayMode : std::uint8_t { ZanvelCloudSealed, CustomGatewayUnsealed };

// A snapshot of the account, taken under the service's read lock.
struct AccountState {
  AccountReadiness readiness = AccountReadiness::SignedOut;
  GatewayMode gateway_mode = GatewayMode::ZanvelCloudSealed;
  bool has_credentials = false;
  std::optional<std::string> email{};
};

}  // namespace zanvel::provider
