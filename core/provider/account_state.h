// The account's state as the model providers read it. Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zanvel::provider {

enum class AccountReadiness : std::uint8_t {
  GatewayNotConfigured = 0,
  SignedOut = 1,
  Waitlisted = 2,
  Ready = 3,
};

enum class GatewayMode : std::uint8_t { ZanvelCloudSealed, CustomGatewayUnsealed };

struct SentInvite {
  std::string email;
  bool joined = false;

  friend bool operator==(const SentInvite&, const SentInvite&) = default;
};

// Invitations the user may still send and those already sent, as the gateway reported them.
struct InvitesState {
  std::optional<std::uint64_t> left{};
  std::vector<SentInvite> sent{};

  friend bool operator==(const InvitesState&, const InvitesState&) = default;
};

// A snapshot of the account, taken under the service's read lock.
struct AccountState {
  AccountReadiness readiness = AccountReadiness::SignedOut;
  GatewayMode gateway_mode = GatewayMode::ZanvelCloudSealed;
  bool has_credentials = false;
  std::optional<std::string> email{};
  std::optional<InvitesState> invites{};

  friend bool operator==(const AccountState&, const AccountState&) = default;
};

}  // namespace zanvel::provider
